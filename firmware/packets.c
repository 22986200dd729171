#include "packets.h"

static uint8_t head[PACKET_FIXED_SIZE];
static uint16_t pending;  // bytes of the packet in progress
static uint16_t transfer_length = 1;  // from each valid SpiSetup; 1 before the first
static uint16_t this_transfer;
static uint8_t* transfer;
static uint32_t last_byte;

uint8_t packets_idle(void) { return pending == 0; }

static uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | (uint16_t)p[1] << 8); }

static uint8_t known(uint8_t code) {
  return code == CODE_SET_TRIGGER || code == CODE_SET_TIMER || code == CODE_SET_SAMPLES ||
         code == CODE_SET_ALL || code == CODE_SPI_SETUP || code == CODE_SPI_TRANSFER;
}

// Only the fields a code applies are looked at; the host may leave anything in the rest.
static uint8_t valid(const uint8_t* p) {
  const uint8_t code = p[1];
  if (code == CODE_SPI_SETUP) {
    for (uint8_t i = 2; i <= 5; ++i)
      if (p[i] > 1) return 0;
    if (p[6] > 7 && p[6] != 0xFF) return 0;
    const uint16_t n = le16(p + 8);
    return n >= 1 && n <= MAX_SPI_BYTES;
  }
  const uint8_t all = code == CODE_SET_ALL;
  // Bytes 2 to 4 all 0 is the host's "no prescaler fits"; a reload with no clock is broken.
  if ((all || code == CODE_SET_TIMER) && (p[4] > 5 || (p[4] == 0 && le16(p + 2) != 0))) return 0;
  if ((all || code == CODE_SET_TRIGGER) && (p[5] > 15 || p[6] > 2 || p[7] > 1)) return 0;
  if (all || code == CODE_SET_SAMPLES) {
    const uint16_t n = le16(p + 8);
    if (n < 1 || n > MAX_SAMPLES) return 0;
  }
  return 1;
}

static void feed(uint8_t b);

// The packet in progress is dropped with its start byte; what came after it is read again.
static void drop_start(void) {
  const uint16_t n = pending;
  pending = 0;
  if (n < 2) return;
  const uint8_t code = head[1];
  if (code == CODE_SPI_TRANSFER) {
    // The payload is read again where it lies: a packet found in it is written at or
    // before the byte being read, never ahead of it.
    feed(code);
    for (uint16_t i = 0; i + 2 < n; ++i) feed(transfer[i]);
    return;
  }
  uint8_t rest[PACKET_FIXED_SIZE];
  for (uint16_t i = 1; i < n; ++i) rest[i - 1] = head[i];
  for (uint16_t i = 0; i + 1 < n; ++i) feed(rest[i]);
}

static void feed(uint8_t b) {
  if (pending == 0) {
    if (b == PACKET_START) head[pending++] = b;
    return;
  }
  if (pending == 1) {
    head[pending++] = b;
    if (!known(b)) {
      drop_start();
    } else if (b == CODE_SPI_TRANSFER) {
      this_transfer = transfer_length;
      transfer = device_transfer_buffer();
    }
    return;
  }
  if (head[1] == CODE_SPI_TRANSFER) {
    transfer[pending - 2] = b;
    if (++pending == this_transfer + 2u) {
      pending = 0;
      device_transfer(this_transfer);
    }
    return;
  }
  head[pending++] = b;
  if (pending < PACKET_FIXED_SIZE) return;
  if (!valid(head)) {
    drop_start();
    return;
  }
  pending = 0;
  if (head[1] == CODE_SPI_SETUP) transfer_length = le16(head + 8);
  device_packet(head);
}

void packets_feed(uint8_t b, uint32_t now_ms) {
  last_byte = now_ms;
  feed(b);
}

void packets_tick(uint32_t now_ms) {
  while (pending && now_ms - last_byte >= PACKET_STALL_MS) drop_start();
}
