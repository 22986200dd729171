#pragma once
// The link to the device: the serial port, the reader thread that feeds the frame
// parser, and the writer of command packets. No widgets: status lines, completed
// frames and error boxes leave through functions the owner hands in.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/FirmwareBanner.h"
#include "platform/PortNames.h"
#include "platform/SerialPort.h"

constexpr int ReadChunkSize = 300;
// How long the first write after opening a board that resets on open waits for its
// firmware's banner (platform/BootingBoard.h says which ports are such boards).
constexpr std::chrono::milliseconds BootHoldLimit{2500};

// The outcome of a packet handed to WriteData: true when every byte went out. Runs on the
// user-interface thread, after the packet's status lines and before any frame read after it.
using TWriteDone = std::function<void(bool written)>;

// A modal error box: caption ("Eror"), text, the operating system's reason for the box's
// detail, and advice (what to do about a permission error or a busy port, else "") for
// where it is read without a click. Shown with the error icon and one OK button; returns
// when dismissed.
using TErrorBox = std::function<void(const std::string& caption, const std::string& text, const std::string& detail,
                                     const std::string& advice)>;

// What the owner (the main window) hands the link. Every function but Post runs on
// the user-interface thread; Post is called from both threads.
struct TCommunicationOwner {
  // Runs a closure on the user-interface thread, later, in the order posted. Must not
  // wait for the user-interface thread (the reader calls it while the destructor joins).
  std::function<void(std::function<void()>)> Post;
  // The boxes of OpenPort, unless the caller hands its own.
  TErrorBox ErrorBox;
  // Appends one line to the status memo. Every line goes through Post, those of
  // WriteData too, so the memo keeps the order in which both threads made them.
  std::function<void(const std::string& line)> Status;
  // A completed frame: kind and a copy of its payload (user-interface thread, through Post).
  std::function<void(uint8_t kind, std::vector<uint8_t> payload)> Frame;
  // The "Ports" section of the INI file, for the port name.
  PortsLookup Ports;
  // The system's serial devices; empty means ListSerialDevices.
  DeviceLister Devices;
  // The port; empty means the real POSIX port.
  std::unique_ptr<SerialPort> Port;
};

// When the line hangs up (an adapter unplugged), the reader stops reading and posts a
// ClosePort, which logs the system's reason first: the link ends Closed and can be opened
// again once the device is back.
//
// Three threads: the caller's (the user-interface thread), the reader, and the writer,
// which writes the packets one after the other and lets queued bytes drain before it
// releases the port, so that neither a full line nor a slow drain holds the caller.
class TCommunication {
 public:
  // createSuspended: the reader thread waits for Start(). The program passes false.
  TCommunication(bool createSuspended, TCommunicationOwner owner);
  // Stops the reader at once, writes what was handed over, lets it drain (3 s at most)
  // and releases the port.
  virtual ~TCommunication();
  TCommunication(const TCommunication&) = delete;
  TCommunication& operator=(const TCommunication&) = delete;

  void Start();

  // User-interface thread. portIndex is 0-based (0 opens COM1; outside 0..8 it names no
  // device, as a missing port does). errorBox, when given,
  // shows the boxes instead of the owner's (the settings dialog owns its own boxes).
  // While the last connection still drains, the open waits for it off this thread and
  // runs, boxes and all, through Post once the port is released; it returns false then.
  bool OpenPort(int portIndex, const LineSettings& line, const TErrorBox& errorBox = {});
  // The port shows closed at once: nothing more is read and no new packet is taken. What
  // was handed over still goes out and drains; the descriptor is released after that.
  void ClosePort();
  bool IsPortOpen() const { return PortOpen.load(); }
  // An open waits for the drain of the last connection (see OpenPort).
  bool IsOpenPending() const { return PendingOpen != nullptr; }

  // User-interface thread. Hands the packet to the writer and returns at once: true when
  // it was taken (the port is open), false, with nothing logged, when not. done, when
  // given, hears whether every byte went out. A write that moves nothing for a second
  // gives up; later writes then fail at once while the port has no room.
  bool WriteData(const uint8_t* data, uint16_t count, TWriteDone done = {});
  void LogStatus(const std::string& line);

  // The kernel's id of the reader thread (0 until it runs).
  uint32_t GetThreadID() const { return ThreadID.load(); }
  // The device path the last OpenPort resolved the port name to.
  std::string GetPortPath() const { return PortPath; }

 protected:
  virtual void Execute();

 private:
  struct Job {
    bool Close = false;  // else a write
    uint64_t Connection = 0;
    std::vector<uint8_t> Bytes;
    TWriteDone Done;
  };
  struct OpenRequest {
    int PortIndex;
    LineSettings Line;
    TErrorBox ErrorBox;
  };

  // The reader waits here until WakeCount moves (or duration, when given, passes).
  void Pause(uint64_t wake, std::chrono::milliseconds duration = std::chrono::milliseconds::max());
  void WakeReader();
  // Until the read in progress, ended at once, has returned.
  void WaitForReadToEnd();
  void EndRead();
  void EndWrite();
  void Push(Job job);
  void WriteLoop();
  bool Write(const Job& job);
  void Release();
  void RunPendingOpen();
  void ShowError(const TErrorBox& box, const std::string& text, const std::string& detail,
                 const std::string& advice = {});
  void CloseOnHangUp(uint64_t connection, const std::string& reason);

  std::atomic<bool> PortOpen{false};
  std::unique_ptr<SerialPort> PortHandle;  // owns the descriptor; closed = invalid handle
  std::atomic<bool> Reading{false};
  std::atomic<bool> Writing{false};
  std::atomic<bool> LogMemo{true};  // the status lines still go out
  std::atomic<bool> Terminated{false};
  std::atomic<uint32_t> ThreadID{0};

  // The reader has seen the line hang up and reads it no more until it is reopened.
  std::atomic<bool> LineDown{false};
  // The connection on which a write gave up on a line that took nothing; until the line
  // has room again, its writes fail at once. Writer thread only.
  uint64_t StalledConnection = 0;
  // Counts the opens, so a hang-up's close never closes a later connection.
  std::atomic<uint64_t> Connection{0};

  TCommunicationOwner Owner;
  std::string PortPath;
  // Set false by the destructor, so a posted close finds the link gone.
  std::shared_ptr<bool> Alive;

  // The reader pauses on WaitCond until WakeCount moves; ClosePort waits on it for
  // Reading to fall.
  std::mutex WaitMutex;
  std::condition_variable WaitCond;
  std::atomic<uint64_t> WakeCount{0};
  std::thread Thread;
  bool Started = false;

  // The writer's queue, in the order handed over.
  std::mutex JobMutex;
  std::condition_variable JobCond;
  std::deque<Job> Jobs;
  bool WriterStop = false;
  // Writes handed over whose outcome is not yet known: while there are none, and the line
  // holds nothing, closing has nothing to wait for.
  std::atomic<unsigned> WritesUnfinished{0};
  // A board's connection: its first write waits for the banner (at most BootHoldLimit from
  // the open, HoldDeadline in steady-clock nanoseconds), which the reader looks for.
  std::atomic<uint64_t> BoardConnection{0};
  std::atomic<uint64_t> BannerConnection{0};
  std::atomic<int64_t> HoldDeadline{0};
  uint64_t HoldOver = 0;  // writer thread: the connection whose first write has waited
  TFirmwareBanner Banner;  // reader thread, with the connection it is reading
  uint64_t BannerScanned = 0;
  void HoldForBoot(uint64_t connection);
  void LookForBanner(const uint8_t* bytes, size_t count);
  // A close waits in the queue or drains: the descriptor is not free for an open.
  std::atomic<bool> Releasing{false};
  // User-interface thread only.
  std::unique_ptr<OpenRequest> PendingOpen;
  std::thread Writer;
};
