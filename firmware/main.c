// Wavebrook's own device on an ATmega2560 board: the logic analyzer reads port A (Mega
// pins 22..29 are channels 1..8), the SPI communicator the hardware SPI, the host talks
// on USART0. The rules it keeps are the ones wavebrook-devsim keeps (ARCHITECTURE.md,
// "The device").
#include <avr/interrupt.h>
#include <avr/io.h>
#include <stdint.h>

#include "clock.h"
#include "line.h"
#include "packets.h"
#include "sampler.h"
#include "spi.h"

#ifndef WB_FIRMWARE_VERSION
#define WB_FIRMWARE_VERSION "0"
#endif

#define KIND_CAPTURE_DATA 1
#define KIND_SPI_DATA 2
#define EDGE_FALLING 0
#define EDGE_RISING 1
#define EDGE_NONE 2
#define REPEAT_MS 200u

static uint8_t samples[MAX_SAMPLES];
static uint8_t spi_bytes[MAX_SPI_BYTES];

// The program's own defaults until the first packet: 100 samples, no trigger, 10 us.
static uint16_t sample_count = 100;
static uint32_t period = 159;  // cycles
static uint8_t trigger_channel;
static uint8_t edge = EDGE_NONE;
static uint8_t repeat;

static uint8_t armed;
static uint32_t armed_from;  // the capture may start once the clock reaches this
static uint8_t repeat_due;   // a repeat waits for its frame to go out

static const uint16_t divisors[5] = {1, 8, 64, 256, 1024};

void device_packet(const uint8_t* p) {
  // Whatever comes next cancels an armed capture or a repeat.
  armed = 0;
  repeat_due = 0;
  const uint8_t code = p[1];
  if (code == CODE_SPI_SETUP) {
    spi_setup(p[2], p[3], p[4], p[5], p[6]);
    return;
  }
  const uint8_t all = code == CODE_SET_ALL;
  if (all || code == CODE_SET_TRIGGER) {
    trigger_channel = p[5];
    edge = p[6];
    repeat = p[7];
  }
  if ((all || code == CODE_SET_TIMER) && p[4] != 0) {
    // The timer overflows after 65536 - reload ticks; a reload of 0 counts all 65536.
    const uint16_t reload = (uint16_t)(p[2] | (uint16_t)p[3] << 8);
    const uint32_t ticks = 65536ul - reload;
    period = ticks * divisors[p[4] - 1];
  }
  // Bytes 2 to 4 all 0 (no prescaler fits): the sample time stays as it was.
  if (all || code == CODE_SET_SAMPLES) sample_count = (uint16_t)(p[8] | (uint16_t)p[9] << 8);
  armed = 1;
  armed_from = clock_ms();
}

uint8_t* device_transfer_buffer(void) {
  // The answer before may still be going out of this buffer.
  line_wait_idle();
  return spi_bytes;
}

void device_transfer(uint16_t count) {
  armed = 0;
  repeat_due = 0;
  spi_transfer(spi_bytes, count);
  line_send_frame(KIND_SPI_DATA, spi_bytes, count);
}

static void capture(void) {
  struct sampler_plan plan;
  plan.buf = samples;
  plan.count = sample_count;
  plan.trigger = edge != EDGE_NONE;
  // Channels 9 to 16 are not on the board: they read low and never give an edge.
  plan.mask = trigger_channel < 8 ? (uint8_t)(1u << trigger_channel) : 0;
  plan.flip = edge == EDGE_FALLING ? 0xFF : 0x00;
  sampler_plan_period(&plan, period);
  cli();
  // A byte the receive interrupt took just now would not stop the run: look once more.
  if (line_has_input()) {
    sei();
    return;
  }
  const uint8_t given_up = sampler_run(&plan);
  sei();
  if (given_up) return;  // still armed: the byte that came decides
  armed = 0;
  line_send_frame(KIND_CAPTURE_DATA, samples, sample_count);
  repeat_due = repeat;
}

int main(void) {
  // Port A all inputs without pull-ups: the pins read what is wired to them.
  DDRA = 0;
  PORTA = 0;
  line_init();
  clock_init();
  sei();
  line_send_text("Wavebrook firmware " WB_FIRMWARE_VERSION "\r\n");
  for (;;) {
    uint8_t b;
    while (line_read(&b)) packets_feed(b, clock_ms());
    const uint32_t now = clock_ms();
    packets_tick(now);
    if (repeat_due && !line_busy()) {
      repeat_due = 0;
      armed = 1;
      armed_from = now + REPEAT_MS;
    }
    // A capture starts only with the line quiet: the first byte of a packet ends it.
    if (armed && !line_busy() && packets_idle() && !line_has_input() &&
        (int32_t)(now - armed_from) >= 0)
      capture();
  }
}
