#ifndef WB_FIRMWARE_SPI_H
#define WB_FIRMWARE_SPI_H
// The hardware SPI (Mega pins 50 MISO, 51 MOSI, 52 SCK, 53 SS).
#include <stdint.h>

// How long a slave transfer waits for a master to clock all its bytes.
#define SPI_SLAVE_WAIT_MS 500u
// What a byte no master clocked reads as: nothing drove the line.
#define SPI_UNCLOCKED 0xFF

// From an SpiSetup packet's bytes 2..6: mode (0 master), phase, polarity, bit order and
// the clock-rate item (0..7, 0xFF for none).
void spi_setup(uint8_t mode, uint8_t phase, uint8_t polarity, uint8_t bit_order, uint8_t rate);
// Exchanges the n bytes in place: buf holds what to send and then what came back. As
// master, SS is low for the whole transfer; as slave, a master has SPI_SLAVE_WAIT_MS.
void spi_transfer(uint8_t* buf, uint16_t n);

#endif
