#ifndef WB_FIRMWARE_PACKETS_H
#define WB_FIRMWARE_PACKETS_H
// The host's command packets, read one byte at a time. Bytes before a start byte 0xAA,
// unknown codes and packets with a field out of range are skipped one byte at a time:
// the start byte is dropped and the bytes after it are read again, so a start byte
// inside garbage or inside a broken packet is found. A packet whose next byte does not
// come for PACKET_STALL_MS is given up the same way.
#include <stdint.h>

#define PACKET_START 0xAA
#define PACKET_STALL_MS 100u
#define PACKET_FIXED_SIZE 11u
#define MAX_SAMPLES 3000u
#define MAX_SPI_BYTES 1499u

enum {
  CODE_SET_TRIGGER = 1,
  CODE_SET_TIMER = 2,
  CODE_SET_SAMPLES = 3,
  CODE_SPI_SETUP = 4,
  CODE_SPI_TRANSFER = 5,
  CODE_SET_ALL = 255,
};

void packets_feed(uint8_t b, uint32_t now_ms);
void packets_tick(uint32_t now_ms);
// 1 while no packet is part way in.
uint8_t packets_idle(void);

// What the reader hands on, implemented by the device. A valid 11-byte packet:
void device_packet(const uint8_t* packet);
// A transfer packet, its payload of `count` bytes in device_transfer_buffer():
void device_transfer(uint16_t count);
// Where a transfer's payload goes; called when one begins, so the device can first let
// go of the buffer (an answer still going out).
uint8_t* device_transfer_buffer(void);

#endif
