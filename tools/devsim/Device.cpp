/*
 * Turns incoming packets into settings, timed captures and SPI answers, and queues the results as
 * frames. Apply() changes the state and may set a due time; NextWake() tells the caller when to
 * come back, Advance() turns what is due by then into frames, and TakeFrames() hands them over.
 * Signal position is counted in samples, apart from the clock: it moves on only when a capture
 * goes out, and Arm() converts between the two.
 */
#include "tools/devsim/Device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "protocol/WireFormat.h"
#include "tools/devsim/SpiFlash.h"

namespace devsim {

// The length goes low byte first, so a payload of 300 bytes gives 0x2C, 0x01. The field has 16
// bits, so a payload must not exceed 65535 bytes.
std::vector<uint8_t> EncodeFrame(const Frame& frame) {
  const std::size_t n = frame.Payload.size();
  // Sized up front: g++ 12 warns falsely about insert() after reserve() here.
  std::vector<uint8_t> out(wire::FrameHeaderSize + n);
  std::copy(std::begin(wire::Preamble), std::end(wire::Preamble), out.begin());
  out[4] = frame.Kind;
  out[5] = static_cast<uint8_t>(n & 0xFF);
  out[6] = static_cast<uint8_t>(n >> 8);
  std::copy(frame.Payload.begin(), frame.Payload.end(), out.begin() + wire::FrameHeaderSize);
  return out;
}

// Reload 0xFF61 leaves 159 ticks, which with prescaler code 1 is 159 / 16 MHz = 9.9375 us. The
// range check also guards the table index below.
std::optional<double> SampleTimeSec(uint16_t reload, uint8_t prescaler) {
  static constexpr int Divider[] = {1, 8, 64, 256, 1024};
  if (prescaler < 1 || prescaler > 5) return std::nullopt;
  const double ticks = 65536.0 - reload;
  return ticks * Divider[prescaler - 1] / 16e6;
}

namespace {
// Picks the unit by size and keeps four significant digits: 0.032768 becomes "32.77 ms".
std::string Seconds(double t) {
  char b[32];
  if (t < 1e-3)
    std::snprintf(b, sizeof b, "%.4g us", t * 1e6);
  else if (t < 1)
    std::snprintf(b, sizeof b, "%.4g ms", t * 1e3);
  else
    std::snprintf(b, sizeof b, "%.4g s", t);
  return b;
}

const char* EdgeName(uint8_t edge) {
  return edge == wire::EdgeRising ? "rising edge" : edge == wire::EdgeFalling ? "falling edge" : "no trigger";
}
}  // namespace

// The note may be empty, which is why each use of Say is tested first.
Device::Device(uint64_t seed, SpiDevice spi, Note note, SignalKind signal, int jitter,
               std::chrono::milliseconds repeatInterval)
    : Signal(seed, signal, jitter), Spi(spi), Say(std::move(note)), RepeatEvery(repeatInterval) {}

// The swap leaves Out empty, so a frame is handed over once.
std::vector<Frame> Device::TakeFrames() {
  std::vector<Frame> frames;
  frames.swap(Out);
  return frames;
}

// Any packet, an SPI one included, cancels a pending capture, and only an acquisition packet arms
// again. Slave answers already waiting are kept.
void Device::Apply(const Packet& packet, Clock::time_point now) {
  if (Armed && Say) Say(Repeat ? "repeat stopped by the next command" : "armed capture cancelled by the next command");
  Armed = false;
  CaptureAt.reset();
  if (auto* a = std::get_if<AcquisitionPacket>(&packet)) {
    ApplyAcquisition(*a);
    Arm(now);
  } else if (auto* s = std::get_if<SpiSetupPacket>(&packet)) {
    SpiSettings = *s;
    if (Say)
      Say("SpiSetup: mode " + std::to_string(s->Mode) + ", phase " + std::to_string(s->Phase) +
          ", polarity " + std::to_string(s->Polarity) + ", bit order " + std::to_string(s->BitOrder) +
          ", clock rate item " + std::to_string(s->ClockRate) + ", " + std::to_string(s->ByteCount) +
          " bytes per transfer");
  } else if (auto* t = std::get_if<SpiTransferPacket>(&packet)) {
    Transfer(*t, now);
  }
}

// Each code changes only its own group and leaves the others as earlier packets set them;
// CodeSetAll changes the three together. Channels count from 0 here and from 1 in the notes.
void Device::ApplyAcquisition(const AcquisitionPacket& a) {
  const bool all = a.Code == wire::CodeSetAll;
  std::string done = std::string(CodeName(a.Code)) + ":";
  if (all || a.Code == wire::CodeSetTrigger) {
    TriggerChannel = a.TriggerChannel;
    Edge = a.Edge;
    Repeat = a.Repeat != 0;
    done += std::string(" trigger channel ") + std::to_string(TriggerChannel + 1) + ", " + EdgeName(Edge) +
            (Repeat ? ", repeat" : ", once") + ";";
  }
  if (all || a.Code == wire::CodeSetTimer) {
    // A prescaler without a clock leaves reload, prescaler and sample time untouched together, so
    // they stay consistent. The rest of the packet still applies and the device is still armed.
    if (auto t = SampleTimeSec(a.Reload, a.Prescaler)) {
      Reload = a.Reload;
      Prescaler = a.Prescaler;
      SampleTime = *t;
      done += " sample time " + Seconds(SampleTime) + ";";
    } else {
      const uint8_t bytes[3] = {static_cast<uint8_t>(a.Reload), static_cast<uint8_t>(a.Reload >> 8), a.Prescaler};
      done += " timer " + Hex(bytes, 3) + " selects no clock, keeping " + Seconds(SampleTime) + ";";
    }
  }
  if (all || a.Code == wire::CodeSetSamples) {
    Samples = a.Samples;
    done += " " + std::to_string(Samples) + " samples;";
  }
  if (Say) Say(done + " armed");
}

// Only the front slave answer needs comparing, because the list is kept in time order. Nothing is
// returned when neither a capture nor an answer is pending.
std::optional<Clock::time_point> Device::NextWake() const {
  std::optional<Clock::time_point> wake = CaptureAt;
  if (!SlaveAnswers.empty() && (!wake || SlaveAnswers.front().first < *wake)) wake = SlaveAnswers.front().first;
  return wake;
}

// base is the moment at which the signal stands at Position; due times are counted from there.
void Device::Arm(Clock::time_point base) {
  Armed = true;
  // A capture goes out when its last sample is taken, as the firmware's does.
  const auto lastSample = [&](uint64_t fromPosition) {
    // With 100 samples of 9.9375 us and no trigger, the last one falls 99 sample times, about 984
    // us, after base.
    const double t = static_cast<double>(fromPosition + Samples - 1) * SampleTime;
    return base + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t));
  };
  if (Edge == wire::EdgeNone) {
    CaptureStart = Position;
    CaptureAt = lastSample(0);
    return;
  }
  // The edge found must lie beyond Position. Otherwise the start, one sample earlier, would fall
  // before it and the unsigned difference below would wrap.
  const auto edge = Signal.FindEdge(TriggerChannel, Edge == wire::EdgeRising, Position);
  if (!edge) {
    if (Say)
      Say("channel " + std::to_string(TriggerChannel + 1) +
          " never changes: waiting for its edge until the next command");
    // Stays armed without a due time, so NextWake() does not report this capture and Advance()
    // does not fire it.
    return;
  }
  // One sample before the edge, so the capture shows it at its start.
  CaptureStart = *edge - 1;
  // With Position 1000 and an edge at 1250, the capture starts at 1249, and 100 samples end 249 +
  // 99 = 348 sample times after base.
  CaptureAt = lastSample(CaptureStart - Position);
}

void Device::Advance(Clock::time_point now) {
  while (!SlaveAnswers.empty() && now >= SlaveAnswers.front().first) {
    Out.push_back(std::move(SlaveAnswers.front().second));
    SlaveAnswers.erase(SlaveAnswers.begin());
    if (Say) Say("SpiTransfer as slave: no master clocked it, answered");
  }
  if (CaptureAt && now >= *CaptureAt) {
    // Keeps the due time rather than now, so a late call does not shift the repeats that follow.
    const Clock::time_point fired = *CaptureAt;
    Out.push_back(Frame{wire::KindCaptureData, Signal.Capture(CaptureStart, Samples)});
    if (Say)
      Say("capture: " + std::to_string(Samples) + " samples from signal sample " + std::to_string(CaptureStart) +
          (Edge == wire::EdgeNone ? "" : " (trigger at the second sample)"));
    // The next capture searches from the sample after this one's last, however much time passes in
    // between.
    Position = CaptureStart + Samples;
    Armed = false;
    CaptureAt.reset();
    if (Repeat) {
      // Slots missed while we were held up are skipped, as a device that was busy would:
      // no burst of late captures.
      Clock::time_point next = fired + RepeatEvery;
      while (next <= now) next += RepeatEvery;
      // Fired at 1000 ms with a 200 ms interval and now at 1450 ms, the next base is 1600 ms. The
      // interval must be positive for the loop above to end.
      Arm(next);
    }
  }
}

void Device::Transfer(const SpiTransferPacket& t, Clock::time_point now) {
  if (SpiSettings.Mode == 1) {
    Clock::time_point at = now + SlaveWait;
    // Never earlier than the answer queued before it: Advance() and NextWake() look only at the
    // front and rely on this order.
    if (!SlaveAnswers.empty()) at = std::max(at, SlaveAnswers.back().first);
    SlaveAnswers.emplace_back(at, Frame{wire::KindSpiData, std::vector<uint8_t>(t.Data.size(), SlaveUnclocked)});
    if (Say) Say("SpiTransfer as slave: " + std::to_string(t.Data.size()) + " bytes wait for a master");
    return;
  }
  Frame f{wire::KindSpiData, Spi == SpiDevice::Flash ? SpiFlash::Transfer(t.Data) : t.Data};
  // Noted before the move below, which takes the payload out of f.
  if (Say)
    Say("SpiTransfer: " + std::to_string(t.Data.size()) + (t.Data.size() == 1 ? " byte" : " bytes") + " in (" + Hex(t.Data.data(), t.Data.size()) +
        "), answering " + Hex(f.Payload.data(), f.Payload.size()));
  // Queued at once with no due time, so the frame can be taken right after Apply().
  Out.push_back(std::move(f));
}

}  // namespace devsim
