// libFuzzer target: the frame parser against the naive reference model.
// The first input byte picks how the stream is cut into reads; the rest is the stream.
#include <cstdio>
#include <cstdlib>

#include "protocol/Commprotocollunit.h"
#include "tests/protocol/ReferenceParser.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_parser: %s\n", what);
  std::abort();
}

void CheckState(const FrameParser& p) {
  Check(p.GetParserState() <= ReadPayload, "state out of range");
  Check(p.GetDeclaredLength() <= FrameBufferSize, "declared length above 3000");
  if (p.GetParserState() == ReadPayload)
    Check(p.GetReceivedCount() < p.GetDeclaredLength(), "payload count past the declared length");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned cutSeed = data[0];
  const std::vector<uint8_t> stream(data + 1, data + size);

  std::vector<Frame> byByte, byChunk;
  auto collect = [](std::vector<Frame>& into) {
    return [&into](uint8_t kind, std::vector<uint8_t> payload) {
      Check(kind == CaptureData || kind == SpiData, "delivered an invalid kind");
      Check(payload.size() <= FrameBufferSize, "payload above 3000 bytes");
      into.push_back({kind, std::move(payload)});
    };
  };
  FrameParser bytes(collect(byByte)), chunks(collect(byChunk));

  for (uint8_t b : stream) {
    bytes.FeedByte(b);
    CheckState(bytes);
  }
  // Read sizes cycle through a pattern chosen by the first byte, 1 to 64 bytes and whole runs.
  std::size_t at = 0;
  for (unsigned i = 0; at < stream.size(); ++i) {
    std::size_t n = 1 + ((cutSeed * 31u + i * (cutSeed | 1u)) % 64u);
    if ((cutSeed & 0x80u) && i % 4 == 3) n = 3100;
    n = std::min(n, stream.size() - at);
    chunks.Feed(stream.data() + at, n);
    CheckState(chunks);
    at += n;
  }

  const std::vector<Frame> expected = ReferenceFrames(stream);
  Check(byByte == expected, "byte-by-byte frames differ from the reference model");
  Check(byChunk == expected, "chunked frames differ from the reference model");
  return 0;
}
