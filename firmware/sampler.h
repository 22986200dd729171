#ifndef WB_FIRMWARE_SAMPLER_H
#define WB_FIRMWARE_SAMPLER_H
// The cycle-exact read of port A: the trigger wait and the capture.
#include <stdint.h>

// How one loop burns the rest of a sample period: n rounds of the delay loop (at least
// 1) and r single cycles (0..8), as sampler_plan() works them out.
struct sampler_delay {
  uint8_t n[3];  // little-endian, 24 bits
  uint8_t r;
};

// Laid out for sampler.S, which reads it by offset: keep the two in step.
struct sampler_plan {
  uint8_t* buf;                    // 0
  uint16_t count;                  // 2: samples to store after the first one of the capture loop
  uint8_t mask;                    // 4: the trigger channel's bit (0: no pin can trigger)
  uint8_t flip;                    // 5: 0x00 for a rising edge, 0xFF for a falling one
  uint8_t trigger;                 // 6: 1 to wait for the edge first
  struct sampler_delay wait;       // 7
  struct sampler_delay capture;    // 11
  struct sampler_delay edge;       // 15
  uint16_t edge_target;            // 19: set by sampler.S
};

// Fixed cycles of each loop around its delay (see sampler.S): a period shorter than the
// fixed part plus one delay round cannot hold.
enum {
  SAMPLER_CAPTURE_CYCLES = 13,
  SAMPLER_WAIT_CYCLES = 18,
  SAMPLER_EDGE_CYCLES = 30,
  SAMPLER_ROUND_CYCLES = 9,
  SAMPLER_MAX_REST = 8,
};

// Fills the delays for a period of `period` cycles; gives the shortest period the plan
// holds to, which is `period` unless it was shorter than the loops can go.
uint32_t sampler_plan_period(struct sampler_plan* plan, uint32_t period);

// Runs with interrupts off. 0: the capture is in buf; 1: a byte arrived on the line
// (left unread in the USART for its interrupt) and the capture was given up.
uint8_t sampler_run(struct sampler_plan* plan);

#endif
