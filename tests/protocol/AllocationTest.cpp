// Counts every allocation of the test program, to show that the byte path allocates nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "protocol/Commprotocollunit.h"

namespace {
// Constant-initialised, so the counter is ready even if another static initialiser allocates
// before main.
std::atomic<long> Allocations{0};
}

// Replaces the global allocator for the whole program. malloc(0) may return null, which would end
// in bad_alloc here, so a request for 0 bytes asks for 1.
void* operator new(std::size_t n) {
  ++Allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Forwards to the single form, so an array allocation is counted once.
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

std::vector<uint8_t> Stream(int frames, uint16_t length) {
  std::vector<uint8_t> s;
  for (int f = 0; f < frames; ++f) {
    s.insert(s.end(), {0x00, 0xAA, 0x13, 0xAA, 0xEF, 0xAA, 0x55, 0x01, uint8_t(length & 0xFF), uint8_t(length >> 8)});
    for (int i = 0; i < length; ++i) s.push_back(uint8_t(i * 37));
  }
  return s;
}

TEST(FrameParserAllocation, OnlyACompletedFrameAllocatesItsCopy) {
  long delivered = 0;
  FrameParser parser([&](uint8_t, std::vector<uint8_t> payload) { delivered += long(payload.size() > 0); });
  for (uint16_t length : {uint16_t(3000), uint16_t(1), uint16_t(0)}) {
    const auto stream = Stream(20, length);
    delivered = 0;
    // Read after the parser and the stream exist, so what building them allocated is left out.
    const long before = Allocations.load();
    for (uint8_t b : stream) parser.FeedByte(b);
    parser.Feed(stream.data(), stream.size());
    // The 20 frames go in twice, so lengths 3000 and 1 give 40 deliveries and 40 allocations;
    // length 0 gives empty payloads, which add to neither number.
    EXPECT_EQ(Allocations.load() - before, delivered) << "length " << length;
    EXPECT_EQ(delivered, length ? 40 : 0);
  }
}

TEST(FrameParserAllocation, FrameInProgressAllocatesNothing) {
  FrameParser parser([](uint8_t, std::vector<uint8_t>) {});
  auto stream = Stream(1, 3000);
  // Without its last byte the frame stays open, with 2999 of its 3000 payload bytes received.
  stream.pop_back();
  const long before = Allocations.load();
  for (uint8_t b : stream) parser.FeedByte(b);
  EXPECT_EQ(Allocations.load(), before);
  EXPECT_EQ(parser.GetReceivedCount(), 2999);
}

}  // namespace
