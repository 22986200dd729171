/*
 * Counts milliseconds in a Timer2 interrupt, once interrupts are enabled.
 */
#include "clock.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <util/atomic.h>

static volatile uint32_t ms;

void clock_init(void) {
  // 16 MHz / 64 / 250 = 1 kHz.
  TCCR2A = _BV(WGM21);
  OCR2A = 249;
  TIMSK2 = _BV(OCIE2A);
  TCCR2B = _BV(CS22);
}

ISR(TIMER2_COMPA_vect) { ms = ms + 1; }

uint32_t clock_ms(void) {
  uint32_t now;
  // A tick between the four single-byte loads would mix two counts.
  ATOMIC_BLOCK(ATOMIC_RESTORESTATE) { now = ms; }
  return now;
}
