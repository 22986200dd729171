#include "sampler.h"

static void set_delay(struct sampler_delay* d, uint32_t period, uint8_t fixed) {
  const uint32_t rest = period - fixed;
  const uint32_t n = rest / SAMPLER_ROUND_CYCLES;
  d->n[0] = (uint8_t)n;
  d->n[1] = (uint8_t)(n >> 8);
  d->n[2] = (uint8_t)(n >> 16);
  d->r = (uint8_t)(rest % SAMPLER_ROUND_CYCLES);
}

uint32_t sampler_plan_period(struct sampler_plan* plan, uint32_t period) {
  // The edge path is the longest; every loop keeps to one period, so all follow it.
  const uint32_t shortest =
      (plan->trigger ? SAMPLER_EDGE_CYCLES : SAMPLER_CAPTURE_CYCLES) + SAMPLER_ROUND_CYCLES;
  if (period < shortest) period = shortest;
  set_delay(&plan->capture, period, SAMPLER_CAPTURE_CYCLES);
  set_delay(&plan->wait, period, SAMPLER_WAIT_CYCLES);
  set_delay(&plan->edge, period, SAMPLER_EDGE_CYCLES);
  return period;
}
