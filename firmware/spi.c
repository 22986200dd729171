#include "spi.h"

#include <avr/io.h>

#include "clock.h"

static uint8_t slave;

void spi_setup(uint8_t mode, uint8_t phase, uint8_t polarity, uint8_t bit_order, uint8_t rate) {
  slave = mode != 0;
  // No item chosen: the slowest clock.
  if (rate > 7) rate = 3;
  SPCR = 0;
  if (slave) {
    DDRB = (DDRB & (uint8_t)~(_BV(PB0) | _BV(PB1) | _BV(PB2))) | _BV(PB3);
  } else {
    // SS high and an output first, so the SPI stays master.
    PORTB |= _BV(PB0);
    DDRB = (DDRB & (uint8_t)~_BV(PB3)) | _BV(PB0) | _BV(PB1) | _BV(PB2);
  }
  // The list "4", "16", "64", "128", "2", "8", "32", "64(D)": SPR1:0 in the low two bits
  // of the item, the double-speed bit in the third.
  SPSR = (rate & 4) ? _BV(SPI2X) : 0;
  SPCR = _BV(SPE) | (slave ? 0 : _BV(MSTR)) | (bit_order ? _BV(DORD) : 0) |
         (polarity ? _BV(CPOL) : 0) | (phase ? _BV(CPHA) : 0) | (rate & 3);
}

static void master(uint8_t* buf, uint16_t n) {
  PORTB &= (uint8_t)~_BV(PB0);
  for (uint16_t i = 0; i < n; ++i) {
    SPDR = buf[i];
    while (!(SPSR & _BV(SPIF))) {
    }
    buf[i] = SPDR;
  }
  PORTB |= _BV(PB0);
}

static void as_slave(uint8_t* buf, uint16_t n) {
  const uint32_t start = clock_ms();
  uint16_t i = 0;
  (void)SPSR;
  (void)SPDR;
  SPDR = buf[0];
  while (i < n && clock_ms() - start < SPI_SLAVE_WAIT_MS) {
    if (!(SPSR & _BV(SPIF))) continue;
    const uint8_t in = SPDR;
    // The next byte must be in place before the master clocks again.
    if (i + 1 < n) SPDR = buf[i + 1];
    buf[i++] = in;
  }
  for (; i < n; ++i) buf[i] = SPI_UNCLOCKED;
}

void spi_transfer(uint8_t* buf, uint16_t n) {
  if (!(SPCR & _BV(SPE))) spi_setup(0, 0, 0, 0, 0);
  if (slave)
    as_slave(buf, n);
  else
    master(buf, n);
}
