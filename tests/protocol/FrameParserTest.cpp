/*
 * Tests how incoming bytes are cut into frames and where a finished frame is sent. Fixed inputs
 * with hand-worked results are fed whole, byte by byte and split at many places, since the way a
 * stream is divided must not change the frames. The same inputs also check the reference model,
 * which then judges random streams whose outcome cannot be told from what was sent. Further tests
 * cover reset, the state left after a frame, the program-wide parser and the dispatch table.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "protocol/Commprotocollunit.h"
#include "tests/protocol/ReferenceParser.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Bytes Preamble = {0xAA, 0xEF, 0xAA, 0x55};

// A frame on the wire with the given length field; the payload is sent as given.
Bytes Wire(uint8_t kind, uint16_t declared, const Bytes& payload) {
  // The declared length is separate from the payload so that a test can cut a frame short or
  // overstate it. Wire(1, 5, {0x11, 0x22}) gives AA EF AA 55 01 05 00 11 22, with three bytes
  // still owed.
  return Preamble + Bytes{kind, uint8_t(declared & 0xFF), uint8_t(declared >> 8)} + payload;
}
// The length field has 16 bits, so a payload for this overload must not exceed 65535 bytes.
Bytes Wire(uint8_t kind, const Bytes& payload) { return Wire(kind, uint16_t(payload.size()), payload); }

Bytes Pattern(std::size_t n) {
  Bytes b(n);
  // A period of 251 does not line up with power-of-two block sizes, so a block that is dropped or
  // stored twice changes the bytes that follow.
  for (std::size_t i = 0; i < n; ++i) b[i] = uint8_t(i % 251);  // holds AA, EF and 55 too
  return b;
}

// A parser that collects what it delivers.
struct Collector {
  std::vector<Frame> frames;
  // The sink holds the address of this object, so a Collector must stay where it was built: after
  // a copy or move the parser would still write to the old one.
  FrameParser parser{[this](uint8_t kind, Bytes payload) { frames.push_back({kind, std::move(payload)}); }};

  // The range is half open; equal bounds feed an empty block, which the split tests rely on at
  // both ends.
  void Feed(const Bytes& b, std::size_t from, std::size_t to) { parser.Feed(b.data() + from, to - from); }
  void FeedBytes(const Bytes& b, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) parser.FeedByte(b[i]);
  }
};

struct ParserCase {
  // Also becomes part of the test name, so it has to be unique and made of letters and digits.
  std::string name;
  Bytes input;
  std::vector<Frame> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the contents,
// which can run to 3000 bytes.
void PrintTo(const ParserCase& c, std::ostream* os) { *os << c.name; }

const Bytes Basic = {0xAA, 0xEF, 0xAA, 0x55, 0x01, 0x03, 0x00, 0x10, 0x20, 0x30};
const Frame BasicFrame{1, {0x10, 0x20, 0x30}};

// Several cases depend on how the search resumes after a mismatch. In AA EF AA EF AA 55 the fourth
// byte is wrong, yet the third and fourth already form the start of a new preamble, so the parser
// may not go back to the beginning. In AA EF AA AA the last byte counts as a first AA, and so does
// an AA in place of the kind. Payload bytes are not searched, so a frame inside a payload stays
// data.
std::vector<ParserCase> Cases() {
  const Bytes oneByte7E = Preamble + Bytes{0x01, 0x01, 0x00, 0x7E};
  return {
      {"Basic", Basic, {BasicFrame}},
      {"SpiFrame", Wire(2, {0x41, 0x42}), {{2, {0x41, 0x42}}}},
      {"NoiseBefore", Bytes{0x00, 0xFF, 0x55, 0xAA, 0x00} + Basic, {BasicFrame}},
      {"StrayAABeforeFrame", Bytes{0xAA} + Basic, {BasicFrame}},
      {"PreambleRestartsInsideBrokenPreamble", Bytes{0xAA, 0xEF} + oneByte7E, {{1, {0x7E}}}},
      {"ThirdPreambleByteRestarts", Bytes{0xAA, 0xEF, 0xAA} + oneByte7E, {{1, {0x7E}}}},
      {"InvalidKindAAStartsNextPreamble", Preamble + oneByte7E, {{1, {0x7E}}}},
      {"BrokenPreambleIsNoFrame", Bytes{0xAA, 0x00, 0xEF, 0xAA, 0x55, 0x01, 0x01, 0x00, 0x7E}, {}},
      {"MissingLastPreambleByte", Bytes{0xAA, 0xEF, 0xAA, 0x01, 0x01, 0x00, 0x7E}, {}},
      {"InvalidKindsSkipped",
       Wire(0, {0x7E}) + Wire(3, {0x7E}) + Wire(0x55, {0x7E}) + Wire(0xEF, {0x7E}) + Wire(0xFF, {0x7E}) + Basic,
       {BasicFrame}},
      {"LengthZeroIsEmptyAndNextFrameFollows", Wire(1, {}) + Wire(2, {0x7E}), {{1, {}}, {2, {0x7E}}}},
      {"LengthZeroTwice", Wire(2, {}) + Wire(2, {}), {{2, {}}, {2, {}}}},
      {"LengthOne", Wire(1, {0x5A}), {{1, {0x5A}}}},
      {"BackToBack", Basic + Wire(2, {0x01, 0x02}) + Basic, {BasicFrame, {2, {0x01, 0x02}}, BasicFrame}},
      {"NoiseBetween", Basic + Bytes{0x55, 0xEF, 0x00, 0xAA, 0xEF, 0x13} + Basic, {BasicFrame, BasicFrame}},
      {"PayloadThatLooksLikeAFrame", Wire(1, oneByte7E), {{1, oneByte7E}}},
      // A frame cut short takes the next frame's first bytes as its own; the rest is noise.
      {"CutShortFrameSwallowsNext", Wire(1, 5, {0x11, 0x22}) + oneByte7E, {{1, {0x11, 0x22, 0xAA, 0xEF, 0xAA}}}},
      {"IncompleteFrameNotDelivered", Bytes(Basic.begin(), Basic.end() - 1), {}},
      {"Length3000", Wire(1, Pattern(3000)), {{1, Pattern(3000)}}},
      {"Length2999", Wire(2, Pattern(2999)) + Basic, {{2, Pattern(2999)}, BasicFrame}},
      // The 3001st byte is not payload: it is searched, and here it starts a frame.
      {"Length3001Cut", Wire(1, 3001, Pattern(3000)) + Wire(2, {0x7E}), {{1, Pattern(3000)}, {2, {0x7E}}}},
      {"LengthFFFFCutAndRestScanned", Wire(2, 0xFFFF, Pattern(3000)) + Bytes{0x00, 0xAA, 0x12} + Basic,
       {{2, Pattern(3000)}, BasicFrame}},
  };
}

class ParserCases : public ::testing::TestWithParam<ParserCase> {};

TEST_P(ParserCases, WholeInOneFeed) {
  Collector c;
  c.Feed(GetParam().input, 0, GetParam().input.size());
  EXPECT_EQ(c.frames, GetParam().expected);
}

TEST_P(ParserCases, ByteByByte) {
  Collector c;
  c.FeedBytes(GetParam().input, 0, GetParam().input.size());
  EXPECT_EQ(c.frames, GetParam().expected);
}

TEST_P(ParserCases, SplitAtEveryPosition) {
  const Bytes& in = GetParam().input;
  // Both ends are included, so an empty block before and after the input is tested too. New
  // parsers for each cut keep one split from affecting the next.
  for (std::size_t cut = 0; cut <= in.size(); ++cut) {
    Collector blocks, mixed;
    blocks.Feed(in, 0, cut);
    blocks.Feed(in, cut, in.size());
    mixed.FeedBytes(in, 0, cut);
    mixed.Feed(in, cut, in.size());
    ASSERT_EQ(blocks.frames, GetParam().expected) << "split at " << cut;
    ASSERT_EQ(mixed.frames, GetParam().expected) << "split at " << cut;
  }
}

// Every pair of cuts for short inputs; for long ones, every pair among the cuts around the
// header, a sample of the payload and the end.
std::vector<std::size_t> CutPositions(std::size_t size) {
  std::vector<std::size_t> cuts;
  // The first 13 positions cover the 7 header bytes and the start of the payload. A frame of 3007
  // bytes yields 40 positions and so 820 pairs, where taking all of them would need over four
  // million.
  for (std::size_t i = 0; i <= size; ++i)
    if (size <= 64 || i <= 12 || i + 12 >= size || i % 211 == 0) cuts.push_back(i);
  return cuts;
}

TEST_P(ParserCases, SplitAtEveryPairOfPositions) {
  const Bytes& in = GetParam().input;
  const auto cuts = CutPositions(in.size());
  for (std::size_t a : cuts)
    for (std::size_t b : cuts) {
      // Equal positions are kept, which puts an empty block in the middle.
      if (b < a) continue;
      Collector c;
      c.Feed(in, 0, a);
      c.Feed(in, a, b);
      c.Feed(in, b, in.size());
      ASSERT_EQ(c.frames, GetParam().expected) << "split at " << a << " and " << b;
    }
}

// The fuzzer's oracle must agree with every hand-worked case.
TEST_P(ParserCases, ReferenceModelAgrees) { EXPECT_EQ(ReferenceFrames(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Frames, ParserCases, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

TEST(FrameParser, ResetDropsFrameInProgress) {
  Collector c;
  // Three payload bytes are still owed here. Without the reset, the first three bytes of Basic
  // would complete this frame as 11 22 AA EF AA and the rest would be lost as noise.
  const Bytes partial = Wire(1, 5, {0x11, 0x22});
  c.Feed(partial, 0, partial.size());
  EXPECT_EQ(c.parser.GetParserState(), ReadPayload);
  c.parser.Reset();
  EXPECT_EQ(c.parser.GetParserState(), SeekAA);
  c.Feed(Basic, 0, Basic.size());
  EXPECT_EQ(c.frames, std::vector<Frame>{BasicFrame});
}

TEST(FrameParser, ResetDropsHalfReadPreambleAndLength) {
  // Stops inside the preamble, after it, after the kind and between the two length bytes. From 7
  // on the header is complete, which is the payload case of the test above.
  for (std::size_t keep = 1; keep < 7; ++keep) {
    Collector c;
    c.Feed(Basic, 0, keep);
    c.parser.Reset();
    // Whatever was half read, the rest of the old frame is now noise.
    c.Feed(Basic, keep, Basic.size());
    EXPECT_TRUE(c.frames.empty()) << "kept " << keep;
  }
}

TEST(FrameParser, CurrentKindKeptUntilNextKindByte) {
  Collector c;
  const Bytes spi = Wire(2, {0x01});
  c.Feed(spi, 0, spi.size());
  // The finished frame puts the parser back to searching but leaves its kind readable. The invalid
  // kind 7 then replaces it with 0.
  EXPECT_EQ(c.parser.GetCurrentKind(), 2);
  EXPECT_EQ(c.parser.GetParserState(), SeekAA);
  const Bytes bad = Wire(7, {});
  c.Feed(bad, 0, bad.size());
  EXPECT_EQ(c.parser.GetCurrentKind(), 0);
}

TEST(FrameParser, WithoutSinkFramesAreConsumed) {
  FrameParser parser;
  parser.Feed(Basic.data(), Basic.size());
  EXPECT_EQ(parser.GetParserState(), SeekAA);
  // The count also outlives the frame: it still shows the 3 payload bytes although the parser is
  // searching again.
  EXPECT_EQ(parser.GetReceivedCount(), 3);
}

// The one program-wide parser behind FeedByte, SetFrameSink and ResetParser.
TEST(ProgramParser, FreeFunctionsDriveTheOneParser) {
  std::vector<Frame> got;
  SetFrameSink([&](uint8_t kind, Bytes payload) { got.push_back({kind, std::move(payload)}); });
  // The parser is shared by the whole program, so bytes fed earlier could have left it in the
  // middle of a frame.
  ResetParser();
  const Bytes partial = Wire(1, 5, {0x11});
  for (uint8_t b : partial) FeedByte(b);
  ResetParser();
  for (uint8_t b : Basic) FeedByte(b);
  // The sink refers to the local vector and the parser outlives this test, so it has to be removed
  // before the function returns.
  SetFrameSink({});
  EXPECT_EQ(got, std::vector<Frame>{BasicFrame});
}

// ---- Randomised: frames of random kind and length with noise between ------------------

Bytes RandomBytes(std::mt19937& rng, std::size_t n) {
  Bytes b(n);
  // Takes the low 8 bits of the generator directly. The standard fixes the output of mt19937 for a
  // given seed, which it does not do for the library's distributions.
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

std::size_t RandomLength(std::mt19937& rng) {
  // One draw in ten is empty and one is exactly the 3000-byte limit; four are short and four
  // spread over the full range, so both edges turn up often.
  switch (rng() % 10) {
    case 0: return 0;
    case 1: case 2: case 3: case 4: return 1 + rng() % 20;
    case 5: return 3000;
    default: return 1 + rng() % 3000;
  }
}

// Feeds in chunks of random size, some byte by byte.
void FeedInRandomChunks(std::mt19937& rng, Collector& c, const Bytes& stream) {
  std::size_t at = 0;
  while (at < stream.size()) {
    // Chunks have 1 to 400 bytes, so at least one byte is taken per round and the loop ends. Long
    // frames are spread over many chunks, while a chunk can also hold several short ones.
    std::size_t n = std::min<std::size_t>(stream.size() - at, 1 + rng() % 400);
    if (rng() % 3 == 0)
      c.FeedBytes(stream, at, at + n);
    else
      c.Feed(stream, at, at + n);
    at += n;
  }
}

TEST(FrameParserProperty, FramesBetweenNoiseAllComeOutInOrder) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    Bytes stream;
    std::vector<Frame> sent;
    for (int i = 0; i < 25; ++i) {
      // Noise without 0xAA can neither start a preamble nor run into the next one.
      Bytes noise = RandomBytes(rng, rng() % 24);
      for (auto& x : noise)
        if (x == 0xAA) x = 0x2A;
      stream = stream + noise;
      const uint8_t kind = uint8_t(1 + rng() % 2);
      const std::size_t length = RandomLength(rng);
      const Bytes payload = RandomBytes(rng, length);
      // Now and then the length field overstates a full frame; the excess is cut.
      const bool overstated = length == 3000 && rng() % 2;
      // The largest sum is 3000 + 62535 = 65535, which still fits the length field. The payload
      // sent stays at 3000 bytes, so the parser has to stop there and treat what follows as noise.
      stream = stream + Wire(kind, overstated ? uint16_t(3000 + rng() % 62536) : uint16_t(length), payload);
      sent.push_back({kind, payload});
    }
    Collector c;
    FeedInRandomChunks(rng, c, stream);
    // Has to hold before the loop indexes both lists, and comparing frame by frame names the first
    // one that differs.
    ASSERT_EQ(c.frames.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) ASSERT_EQ(c.frames[i], sent[i]) << "frame " << i;
  }
}

TEST(FrameParserProperty, HostileNoiseMatchesReferenceModel) {
  // Noise built from pieces of the preamble, kind and length bytes, so that overlaps,
  // false starts and invalid kinds turn up often.
  const Bytes alphabet = {0xAA, 0xAA, 0xEF, 0x55, 0x01, 0x02, 0x00, 0x03};
  for (unsigned seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    Bytes stream;
    for (int i = 0; i < 30; ++i) {
      for (std::size_t n = rng() % 12; n > 0; --n) stream.push_back(alphabet[rng() % alphabet.size()]);
      if (rng() % 2) {
        // A quarter of the frames take the general length mix; the others have 0 to 5 bytes, which
        // keeps frame boundaries close together.
        const std::size_t length = rng() % 4 == 0 ? RandomLength(rng) : rng() % 6;
        stream = stream + Wire(uint8_t(1 + rng() % 2), RandomBytes(rng, length));
      }
    }
    Collector c;
    FeedInRandomChunks(rng, c, stream);
    // Noise may form a header of its own and swallow frames sent after it, so the list of sent
    // frames would be no valid expectation here.
    ASSERT_EQ(c.frames, ReferenceFrames(stream));
  }
}

// ---- Dispatch ------------------------------------------------------------------------

TEST(DispatchTarget, Table) {
  struct Row {
    uint8_t kind;
    bool logic, spi, analyser;
    FrameTarget expected;
  };
  // Capture data needs both the logic flag and the analyser; SPI data needs its own flag alone,
  // whatever the other two say. Kinds 0 and 3 are dropped even with all three set.
  const Row rows[] = {
      {CaptureData, true, false, true, FrameTarget::Analyser},
      {CaptureData, true, true, true, FrameTarget::Analyser},
      {CaptureData, true, false, false, FrameTarget::Dropped},  // no model: dropped, not sent to SPI
      {CaptureData, true, true, false, FrameTarget::Dropped},
      {CaptureData, false, true, true, FrameTarget::Dropped},
      {CaptureData, false, false, true, FrameTarget::Dropped},
      {SpiData, false, true, false, FrameTarget::Spi},
      {SpiData, true, true, true, FrameTarget::Spi},  // both active: SPI branch
      {SpiData, true, false, true, FrameTarget::Dropped},
      {SpiData, false, false, true, FrameTarget::Dropped},
      {0, true, true, true, FrameTarget::Dropped},
      {3, true, true, true, FrameTarget::Dropped},
  };
  for (const Row& r : rows)
    EXPECT_EQ(DispatchTarget(r.kind, r.logic, r.spi, r.analyser), r.expected)
        << "kind " << int(r.kind) << " logic " << r.logic << " spi " << r.spi << " analyser " << r.analyser;
}

}  // namespace
