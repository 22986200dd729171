/*
 * Runs the serial link for a program that has no event loop. Calls posted by the link land in
 * Queue under Mutex, and RunPosted drains them inside Write, Wait and Pause, so the posted work
 * runs on the waiting thread and Frames needs no lock. Open comes first; after it has succeeded, a
 * port found closed counts as a hang-up. Interrupts take another way: a thread waiting for signals
 * sets a flag that Wait and Pause poll, and DieOfInterrupt later ends the process by the recorded
 * signal.
 */
#include "cli/DeviceLink.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace cli {

std::atomic<bool> Interrupted{false};

namespace {

std::atomic<int> CaughtSignal{0};

sigset_t InterruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// The real port, counting what it reads, for the progress line.
class CountingPort final : public ForwardingSerialPort {
 public:
  CountingPort(std::unique_ptr<SerialPort> real, std::shared_ptr<std::atomic<uint64_t>> received)
      : ForwardingSerialPort(std::move(real)), Received(std::move(received)) {}

  SerialStatus Read(uint8_t* data, size_t size, size_t& got) override {
    SerialStatus status = ForwardingSerialPort::Read(data, size, got);
    // Only successful reads count. The counter is atomic because BytesReceived may look at it
    // while another thread reads the port.
    if (status.Ok()) Received->fetch_add(got);
    return status;
  }

 private:
  std::shared_ptr<std::atomic<uint64_t>> Received;
};

// "COM1 (/dev/ttyUSB0): Permission denied" -> "Permission denied".
std::string ReasonOf(const std::string& detail) {
  const std::size_t at = detail.find("): ");
  return at == std::string::npos ? detail : detail.substr(at + 3);
}

// Compares the link's box texts word for word; a text changed there would fall through to "cannot
// open".
std::string WhatFailed(const std::string& boxText) {
  if (boxText == "Error on retrieving port state") return "cannot read the line settings of";
  if (boxText == "Error on setting port state") return "cannot set the line of";
  if (boxText == "Error on setting port timeouts") return "cannot set the time-outs of";
  return "cannot open";
}

}  // namespace

void CatchInterrupts() {
  sigset_t set = InterruptSignals();
  // sigwait needs the signals blocked, and a new thread inherits the mask of the one that makes
  // it. A thread with them unblocked could take the signal and end the process at once.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // The waits look at the flag at least every 50 ms; no wake-up is needed.
  std::thread([set] {
    int signal = 0;
    while (sigwait(&set, &signal) == 0) {
      // Stored before the flag, so code that sees Interrupted set also finds the signal's number.
      CaughtSignal.store(signal);
      Interrupted.store(true);
    }
  }).detach();
}

void DieOfInterrupt() {
  const int signal = CaughtSignal.load() ? CaughtSignal.load() : SIGINT;
  // Dying of the signal tells a calling shell loop to stop too.
  ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::raise(signal);
  // While blocked, the raised signal only stays pending for this thread. Unblocking delivers it,
  // and the default action ends the process here.
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  // Reached only if the signal did not end the process. It gives the shell's usual code: 128 + 2 =
  // 130 for SIGINT.
  _exit(128 + signal);
}

DeviceLink::DeviceLink(PortsLookup ports, DeviceLister devices)
    : Received(std::make_shared<std::atomic<uint64_t>>(0)) {
  TCommunicationOwner owner;
  owner.Post = [this](std::function<void()> call) { Post(std::move(call)); };
  owner.ErrorBox = [this](const std::string&, const std::string& text, const std::string& detail,
                          const std::string& advice) {
    BoxText = text;
    BoxDetail = detail;
    BoxAdvice = advice;
  };
  owner.Frame = [this](uint8_t kind, std::vector<uint8_t> payload) {
    Frames.push_back(Frame{kind, std::move(payload)});
  };
  owner.Ports = std::move(ports);
  owner.Devices = std::move(devices);
  owner.Port = std::make_unique<CountingPort>(MakePosixSerialPort(), Received);
  Link = std::make_unique<TCommunication>(false, std::move(owner));
}

// The link goes first: it joins its reader, which may still post.
DeviceLink::~DeviceLink() { Link.reset(); }

void DeviceLink::Post(std::function<void()> call) {
  {
    std::lock_guard<std::mutex> lock(Mutex);
    Queue.push_back(std::move(call));
  }
  Cond.notify_one();
}

bool DeviceLink::RunPosted() {
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard<std::mutex> lock(Mutex);
      if (Queue.empty()) break;
      // Taken out under the lock but called without it, so a call may itself Post without a
      // deadlock.
      call = std::move(Queue.front());
      Queue.pop_front();
    }
    call();
  }
  // Opened turns true only when Open succeeds, so a port that was never open is not taken for a
  // hang-up.
  return Opened && !Link->IsPortOpen();
}

bool DeviceLink::Open(int number, bool byPath, const LineSettings& line, std::string& error) {
  BoxText.clear();
  BoxDetail.clear();
  BoxAdvice.clear();
  // The link counts ports from 0, so COM1 goes in as 0.
  if (!Link->OpenPort(number - 1, line)) {
    const std::string path = Link->GetPortPath();
    const std::string name = ComPortName(number);
    if (path.empty()) {
      error = "cannot open " + name + ": " + BoxDetail;
      return false;
    }
    // For a permission error or a busy port, the same advice the window's box gives.
    const std::string reason = ReasonOf(BoxDetail);
    std::string advice = BoxAdvice.empty() ? "" : "\n  " + BoxAdvice;
    // Not there at all: the name or the path is wrong, which the port list shows.
    if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT)
      advice += "\n  There is no " + path + "; 'wavebrook-cli ports' lists COM1 to COM9 and the devices they open.";
    // With COM1 on /dev/ttyUSB0 this gives "cannot open /dev/ttyUSB0 (COM1): Permission denied",
    // followed by the advice. The bracketed name is left out for a port given by path.
    error = WhatFailed(BoxText) + " " + path + (byPath ? "" : " (" + name + ")") + ": " + reason + advice;
    return false;
  }
  Opened = true;
  return true;
}

bool DeviceLink::Write(const std::vector<uint8_t>& packet) {
  // The link's writer tells the outcome through the queue; a command waits for it.
  bool done = false, written = false;
  // The callback writes to this call's locals, so once the write is accepted the function must not
  // return before it has run. The size travels in 16 bits: a packet may hold at most 65535 bytes.
  if (!Link->WriteData(packet.data(), uint16_t(packet.size()), [&](bool ok) {
        done = true;
        written = ok;
      }))
    return false;
  for (;;) {
    RunPosted();
    if (done) return written;
    std::unique_lock<std::mutex> lock(Mutex);
    // The queue is tested under Mutex, so a call posted just after RunPosted returned is not
    // missed.
    Cond.wait(lock, [this] { return !Queue.empty(); });
  }
}

DeviceLink::Result DeviceLink::Wait(uint8_t kind, std::size_t length, Clock::time_point deadline,
                                    std::vector<uint8_t>& payload, const std::function<void()>& tick) {
  // Starting at the present moment makes the first tick run at once if no frame is waiting.
  Clock::time_point nextTick = Clock::now();
  for (;;) {
    const bool hungUp = RunPosted();
    while (!Frames.empty()) {
      Frame frame = std::move(Frames.front());
      Frames.pop_front();
      // Frames of other kinds are dropped for good, while those behind the match stay queued for
      // the next Wait.
      if (frame.Kind != kind) continue;
      if (frame.Payload.size() != length) {
        ++Refused;
        continue;
      }
      payload = std::move(frame.Payload);
      return Result::Frame;
    }
    // Tested after the frames, so one that came in before the hang-up, an interrupt or the
    // deadline is still delivered.
    if (hungUp) return Result::HungUp;
    if (Interrupted.load()) return Result::Interrupted;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return Result::TimedOut;
    if (tick && now >= nextTick) {
      tick();
      nextTick = now + std::chrono::milliseconds(100);
    }
    std::unique_lock<std::mutex> lock(Mutex);
    // Sleeps to the nearer limit: 20 ms if the deadline is that close, 50 ms if it is 3 s away.
    Cond.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)),
                    [this] { return !Queue.empty(); });
  }
}

DeviceLink::Result DeviceLink::Pause(Clock::time_point deadline) {
  for (;;) {
    if (RunPosted()) return Result::HungUp;
    // Frames that arrived earlier or during the pause are thrown away, so a later Wait does not
    // take them for an answer. TimedOut is the normal end here.
    Frames.clear();
    if (Interrupted.load()) return Result::Interrupted;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return Result::TimedOut;
    std::unique_lock<std::mutex> lock(Mutex);
    Cond.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)),
                    [this] { return !Queue.empty(); });
  }
}

}  // namespace cli
