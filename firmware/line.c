#include "line.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <util/atomic.h>

#ifndef WB_BAUD
#define WB_BAUD 115200
#endif
#define BAUD WB_BAUD
// At 16 MHz no double-speed divisor is closer than 2.1 % to 115200 (117647 baud);
// the USB bridges on these boards divide the same clock and land on the same rate.
#define BAUD_TOL 3
#include <util/setbaud.h>

// A power of two, so the indexes wrap by masking; big enough for a whole acquisition
// packet and more while a 1499-byte SPI frame goes out.
#define RING_SIZE 512u
static uint8_t ring[RING_SIZE];
static volatile uint16_t ring_head;  // written by the interrupt
static uint16_t ring_tail;
static volatile uint16_t overruns;

static uint8_t header[7];
static const uint8_t* volatile tx_ptr;
static volatile uint16_t tx_left;
static const uint8_t* tx_next;
static uint16_t tx_next_length;
static volatile uint8_t tx_busy;

void line_init(void) {
  UBRR0H = UBRRH_VALUE;
  UBRR0L = UBRRL_VALUE;
#if USE_2X
  UCSR0A = _BV(U2X0);
#else
  UCSR0A = 0;
#endif
  UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
  UCSR0B = _BV(RXEN0) | _BV(TXEN0) | _BV(RXCIE0);
}

ISR(USART0_RX_vect) {
  const uint8_t b = UDR0;
  const uint16_t head = ring_head;
  const uint16_t next = (head + 1) & (RING_SIZE - 1);
  if (next == ring_tail) {
    ++overruns;
    return;
  }
  ring[head] = b;
  ring_head = next;
}

uint8_t line_has_input(void) {
  uint16_t head;
  ATOMIC_BLOCK(ATOMIC_RESTORESTATE) { head = ring_head; }
  return head != ring_tail;
}

uint8_t line_read(uint8_t* b) {
  if (!line_has_input()) return 0;
  *b = ring[ring_tail];
  ring_tail = (ring_tail + 1) & (RING_SIZE - 1);
  return 1;
}

ISR(USART0_UDRE_vect) {
  if (tx_left == 0 && tx_next) {
    tx_ptr = tx_next;
    tx_left = tx_next_length;
    tx_next = 0;
  }
  if (tx_left) {
    UDR0 = *tx_ptr;
    tx_ptr = tx_ptr + 1;
    tx_left = tx_left - 1;
  }
  if (tx_left == 0 && !tx_next) {
    UCSR0B &= (uint8_t)~_BV(UDRIE0);
    tx_busy = 0;
  }
}

uint8_t line_busy(void) { return tx_busy; }

void line_wait_idle(void) {
  while (tx_busy) {
  }
}

static void start(const uint8_t* first, uint16_t first_length, const uint8_t* second,
                  uint16_t second_length) {
  line_wait_idle();
  ATOMIC_BLOCK(ATOMIC_RESTORESTATE) {
    tx_ptr = first;
    tx_left = first_length;
    tx_next = second_length ? second : 0;
    tx_next_length = second_length;
    tx_busy = 1;
    UCSR0B |= _BV(UDRIE0);
  }
}

void line_send_frame(uint8_t kind, const uint8_t* payload, uint16_t length) {
  line_wait_idle();
  header[0] = 0xAA;
  header[1] = 0xEF;
  header[2] = 0xAA;
  header[3] = 0x55;
  header[4] = kind;
  header[5] = (uint8_t)length;
  header[6] = (uint8_t)(length >> 8);
  start(header, sizeof header, payload, length);
}

void line_send_text(const char* text) {
  uint16_t n = 0;
  while (text[n]) ++n;
  start((const uint8_t*)text, n, 0, 0);
}

uint16_t line_overruns(void) {
  uint16_t n;
  ATOMIC_BLOCK(ATOMIC_RESTORESTATE) { n = overruns; }
  return n;
}
