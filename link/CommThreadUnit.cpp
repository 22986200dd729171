#include "link/CommThreadUnit.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>

#include "link/FirmwareBanner.h"
#include "platform/BootingBoard.h"
#include "platform/PortAccess.h"
#include "protocol/Commprotocollunit.h"

namespace {

// After a failed read: an unplugged adapter fails every read at once.
constexpr auto FailedReadPause = std::chrono::milliseconds(100);
constexpr uint32_t PortTimeoutMs = 50;
// A write that moves nothing for this long gives up.
constexpr auto WriteStallLimit = std::chrono::seconds(1);

std::string Format(const char* format, unsigned value) {
  char line[96];
  std::snprintf(line, sizeof line, format, value);
  return line;
}

}  // namespace

TCommunication::TCommunication(bool createSuspended, TCommunicationOwner owner)
    : PortHandle(owner.Port ? std::move(owner.Port) : MakePosixSerialPort()),
      Owner(std::move(owner)),
      Alive(std::make_shared<bool>(true)) {
  Writer = std::thread([this] { WriteLoop(); });
  if (!createSuspended) Start();
}

TCommunication::~TCommunication() {
  Terminated.store(true);
  {
    std::lock_guard<std::mutex> lock(JobMutex);  // a write that waits for a board's boot ends
  }
  JobCond.notify_all();
  WakeReader();
  if (Thread.joinable()) Thread.join();
  *Alive = false;
  PendingOpen.reset();
  ClosePort();
  {
    std::lock_guard<std::mutex> lock(JobMutex);
    WriterStop = true;
  }
  JobCond.notify_all();
  // What was handed over goes out and drains first; the drain is capped at 3 s.
  Writer.join();
}

void TCommunication::Start() {
  if (Started) return;
  Started = true;
  Thread = std::thread([this] { Execute(); });
}

void TCommunication::WakeReader() {
  {
    std::lock_guard<std::mutex> lock(WaitMutex);
    WakeCount.fetch_add(1);
  }
  WaitCond.notify_all();
  PortHandle->Interrupt();
}

void TCommunication::Pause(uint64_t wake, std::chrono::milliseconds duration) {
  std::unique_lock<std::mutex> lock(WaitMutex);
  auto woken = [&] { return Terminated.load() || WakeCount.load() != wake; };
  if (duration == std::chrono::milliseconds::max())
    WaitCond.wait(lock, woken);
  else
    WaitCond.wait_for(lock, duration, woken);
}

void TCommunication::WaitForReadToEnd() {
  PortHandle->Interrupt();
  std::unique_lock<std::mutex> lock(WaitMutex);
  WaitCond.wait(lock, [&] { return !Reading.load(); });
}

void TCommunication::EndRead() {
  {
    std::lock_guard<std::mutex> lock(WaitMutex);
    Reading.store(false);
  }
  WaitCond.notify_all();
}

void TCommunication::EndWrite() {
  Writing.store(false);
  WakeReader();
}

void TCommunication::Execute() {
  ThreadID.store(static_cast<uint32_t>(::gettid()));
  ::pthread_setname_np(::pthread_self(), "wb-reader");
  SetFrameSink([this](uint8_t kind, std::vector<uint8_t> payload) {
    if (!Owner.Post || !Owner.Frame) return;
    Owner.Post([frame = Owner.Frame, kind, payload = std::move(payload)]() mutable { frame(kind, std::move(payload)); });
  });
  LogStatus(Format("Communication Thread startet. Thread Id: 0x%08X", ThreadID.load()));

  uint8_t buffer[ReadChunkSize];
  while (!Terminated.load()) {
    // Taken before the flags are looked at, so a change made after the look wakes the pause.
    uint64_t wake = WakeCount.load();
    // Until something changes: an open, the end of a write, the stop request.
    if (!PortOpen.load() || LineDown.load() || !PortHandle->IsOpen() || Writing.load()) {
      Pause(wake);
      continue;
    }
    // Raised before the second look: ClosePort lowers PortOpen before it waits for
    // Reading to fall, so either it waits for this read or this read never starts.
    Reading.store(true);
    if (!PortOpen.load() || LineDown.load() || Writing.load() || Terminated.load()) {
      EndRead();
      continue;
    }
    size_t got = 0;
    SerialStatus status = PortHandle->Read(buffer, sizeof buffer, got);
    bool failed = false;
    if (status.Ok()) {
      if (got > 0 && BoardConnection.load() == Connection.load() && BannerConnection.load() != Connection.load())
        LookForBanner(buffer, got);
      for (size_t i = 0; i < got && !Terminated.load(); ++i) FeedByte(buffer[i]);
    } else if (status.Result == SerialResult::HungUp) {
      // The reader never closes: a close on this thread could race a write.
      LineDown.store(true);
      ResetParser();
      if (Owner.Post)
        Owner.Post([this, alive = Alive, connection = Connection.load(), reason = status.Reason] {
          if (*alive) CloseOnHangUp(connection, reason);
        });
    } else {
      failed = true;
    }
    EndRead();
    // An unplugged adapter fails every read at once; a pause keeps it from spinning.
    if (failed) Pause(wake, FailedReadPause);
  }
  LogMemo.store(false);
  SetFrameSink(nullptr);
}

// Reader thread. The banner's bytes go on to the parser as well, which skips them.
void TCommunication::LookForBanner(const uint8_t* bytes, size_t count) {
  const uint64_t connection = Connection.load();
  if (BannerScanned != connection) Banner = TFirmwareBanner();
  BannerScanned = connection;
  for (size_t i = 0; i < count; ++i) {
    if (!Banner.Feed(bytes[i])) continue;
    LogStatus("CommThread -> Board ready: " + std::string(TFirmwareBanner::Prefix) + Banner.Version());
    {
      std::lock_guard<std::mutex> lock(JobMutex);
      BannerConnection.store(connection);
    }
    JobCond.notify_all();
    return;
  }
}

// Writer thread, before the first write on a board's connection.
void TCommunication::HoldForBoot(uint64_t connection) {
  if (BoardConnection.load() != connection || HoldOver == connection) return;
  HoldOver = connection;
  const auto deadline = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(HoldDeadline.load()));
  std::unique_lock<std::mutex> lock(JobMutex);
  const bool ready = JobCond.wait_until(lock, deadline, [&] {
    return BannerConnection.load() == connection || !PortOpen.load() || Terminated.load();
  });
  if (!ready)
    LogStatus(Format("CommThread -> No banner from the board within %u ms, writing anyway",
                     static_cast<unsigned>(BootHoldLimit.count())));
}

void TCommunication::CloseOnHangUp(uint64_t connection, const std::string& reason) {
  if (Connection.load() != connection || !LineDown.load()) return;
  // Straight to the memo, not through Post: this runs on the user-interface thread, after
  // every line posted before the hang-up, and the line must be there before the port
  // shows closed.
  if (LogMemo.load() && Owner.Status) Owner.Status("CommThread -> Device gone, port closed (" + reason + ")");
  ClosePort();
}

void TCommunication::ShowError(const TErrorBox& box, const std::string& text, const std::string& detail,
                               const std::string& advice) {
  const TErrorBox& show = box ? box : Owner.ErrorBox;
  if (show) show("Eror", text, detail, advice);
}

bool TCommunication::OpenPort(int portIndex, const LineSettings& line, const TErrorBox& errorBox) {
  bool result = true;
  if (PortOpen.load()) ClosePort();
  PendingOpen.reset();
  if (Releasing.load()) {
    // The last connection still drains; the writer posts RunPendingOpen when it is done.
    PendingOpen = std::make_unique<OpenRequest>(OpenRequest{portIndex, line, errorBox});
    return false;
  }

  // Formed wide: a stored index may be any 32-bit value. Only COM1 to COM9 name a device.
  const int64_t number = int64_t{portIndex} + 1;
  const bool offered = number >= 1 && number <= 9;
  ResolvedPort port;
  if (offered)
    port = ResolvePort(static_cast<int>(number), Owner.Ports, Owner.Devices);
  else
    port.Name = "COM" + std::to_string(number);
  PortPath = port.Path;
  std::string where = port.Name + " (" + port.Path + "): ";
  SerialStatus status;
  if (port.Path.empty()) {
    ShowError(errorBox, "Error Opening Com Port",
              port.Name + (offered ? " names no device; give it one in the \"Ports\" section of the settings file"
                                   : " names no device; the program opens COM1 to COM9"));
    result = false;
  } else if (!(status = PortHandle->Open(port.Path)).Ok()) {
    // A permission error or a busy port says what to do about it.
    ShowError(errorBox, "Error Opening Com Port", where + status.Reason, OpenFailureAdvice(port.Path, status.Errno));
    result = false;
  } else {
    CommState dcb;
    if (!(status = PortHandle->GetState(dcb)).Ok()) {
      ShowError(errorBox, "Error on retrieving port state", where + status.Reason);
      result = false;
    } else {
      dcb.BaudRate = line.LineBaudRate;
      dcb.ByteSize = line.LineByteSize;
      dcb.Parity = line.LineParity;
      dcb.StopBits = line.LineStopBits;
      dcb.fBinary = true;
      dcb.fOutxCtsFlow = false;
      dcb.fOutxDsrFlow = false;
      dcb.fDtrControl = DTR_CONTROL_DISABLE;
      dcb.fDsrSensitivity = false;
      dcb.fTXContinueOnXoff = true;
      dcb.fOutX = false;
      dcb.fInX = false;
      dcb.fErrorChar = false;
      dcb.fNull = false;
      dcb.fRtsControl = RTS_CONTROL_DISABLE;
      if (!(status = PortHandle->SetState(dcb)).Ok()) {
        ShowError(errorBox, "Error on setting port state", where + status.Reason);
        result = false;
      } else {
        CommTimeouts timeouts;
        timeouts.ReadTotalTimeoutConstant = PortTimeoutMs;
        timeouts.WriteTotalTimeoutConstant = PortTimeoutMs;
        if (!(status = PortHandle->SetTimeouts(timeouts)).Ok()) {
          ShowError(errorBox, "Error on setting port timeouts", where + status.Reason);
          result = false;
        } else {
          LineDown.store(false);
          const bool board = offered && HoldsFirstWriteForBoot(static_cast<int>(number), port.Path, Owner.Ports);
          HoldDeadline.store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 (std::chrono::steady_clock::now() + BootHoldLimit).time_since_epoch())
                                 .count());
          BoardConnection.store(board ? Connection.load() + 1 : 0);
          Connection.fetch_add(1);
          PortOpen.store(true);  // last: the reader reads only a port fully configured
          WakeReader();
        }
      }
    }
  }
  // After the box: the port stays held while the user reads it.
  if (!result && PortHandle->IsOpen()) {
    PortOpen.store(false);
    PortHandle->Close();
  }
  return result;
}

void TCommunication::RunPendingOpen() {
  if (!PendingOpen || Releasing.load()) return;
  std::unique_ptr<OpenRequest> open = std::move(PendingOpen);
  OpenPort(open->PortIndex, open->Line, open->ErrorBox);
}

void TCommunication::ClosePort() {
  PortOpen.store(false);
  // A close asked for after an open that waits for a drain undoes that open.
  PendingOpen.reset();
  if (!PortHandle->IsOpen() || Releasing.load()) return;
  if (WritesUnfinished.load() == 0 && PortHandle->OutputQueued() == 0) {
    // Nothing to let out: released here, at once.
    Release();
    return;
  }
  Releasing.store(true);
  Push(Job{true, Connection.load(), {}, {}});
}

// No read runs on the descriptor any more (PortOpen is false); a read in progress is ended.
void TCommunication::Release() {
  WaitForReadToEnd();
  if (PortHandle->IsOpen()) PortHandle->Close();
}

bool TCommunication::WriteData(const uint8_t* data, uint16_t count, TWriteDone done) {
  if (Terminated.load() || !PortOpen.load() || !PortHandle->IsOpen()) return false;
  WritesUnfinished.fetch_add(1);
  Push(Job{false, Connection.load(), std::vector<uint8_t>(data, data + count), std::move(done)});
  return true;
}

void TCommunication::Push(Job job) {
  {
    std::lock_guard<std::mutex> lock(JobMutex);
    Jobs.push_back(std::move(job));
  }
  JobCond.notify_all();
}

void TCommunication::WriteLoop() {
  ::pthread_setname_np(::pthread_self(), "wb-writer");
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(JobMutex);
      JobCond.wait(lock, [&] { return WriterStop || !Jobs.empty(); });
      if (Jobs.empty()) return;  // stopped, and everything handed over is done
      job = std::move(Jobs.front());
      Jobs.pop_front();
    }
    if (job.Close) {
      Release();
      Releasing.store(false);
      if (Owner.Post)
        Owner.Post([this, alive = Alive] {
          if (*alive) RunPendingOpen();
        });
      continue;
    }
    const bool written = Write(job);
    // The descriptor is no longer used for this write: a close may release it now.
    WritesUnfinished.fetch_sub(1);
    // Posted before Writing falls: no read starts before it, so the outcome reaches the
    // owner ahead of any frame that answers the packet.
    if (job.Done && Owner.Post) Owner.Post([done = std::move(job.Done), written] { done(written); });
    EndWrite();
  }
}

// Writer thread. Writing is raised and the read in progress ended first, so the bytes
// of a read never cross those of a write.
bool TCommunication::Write(const Job& job) {
  // A board that resets on open is not listening yet; the reader reads on meanwhile.
  HoldForBoot(job.Connection);
  Writing.store(true);
  WaitForReadToEnd();
  const uint8_t* data = job.Bytes.data();
  const unsigned count = static_cast<unsigned>(job.Bytes.size());
  // Taken while the port showed open; the close that follows it in the queue comes after.
  if (!PortHandle->IsOpen() || job.Connection != Connection.load()) return false;
  // After a write gave up, the line costs no second wait while it still has no room.
  if (StalledConnection == job.Connection && count > 0) {
    if (!PortHandle->Writable()) {
      LogStatus(Format("CommThread -> writing %u bytes to ComPort", count));
      LogStatus("CommThread -> Error on writing ComPort");
      return false;
    }
    StalledConnection = 0;
  }
  using Clock = std::chrono::steady_clock;
  unsigned total = 0;
  bool result = true;
  Clock::time_point lastProgress = Clock::now();
  while (result && total < count) {
    unsigned rest = count - total;
    LogStatus(Format("CommThread -> writing %u bytes to ComPort", rest));
    Clock::time_point callStart = Clock::now();
    size_t put = 0;
    SerialStatus status = PortHandle->Write(data + total, rest, put);
    if (!status.Ok()) {
      result = false;
      LogStatus("CommThread -> Error on writing ComPort");
      continue;
    }
    LogStatus(Format("CommThread -> %u bytes writed", static_cast<unsigned>(put)));
    total += static_cast<unsigned>(put);
    if (put > 0) {
      lastProgress = Clock::now();
    } else if (Clock::now() - lastProgress >= WriteStallLimit) {
      result = false;
      StalledConnection = job.Connection;
      LogStatus("CommThread -> Error on writing ComPort");
    } else {
      // A port that gives up at once must not make this loop spin.
      std::this_thread::sleep_until(callStart + std::chrono::milliseconds(PortTimeoutMs));
    }
  }
  return result;
}

void TCommunication::LogStatus(const std::string& line) {
  if (!LogMemo.load() || !Owner.Post || !Owner.Status) return;
  Owner.Post([status = Owner.Status, line] { status(line); });
}
