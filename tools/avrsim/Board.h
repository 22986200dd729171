#pragma once
// An ATmega2560 board on libsimavr, running the firmware's machine code cycle by cycle at
// 16 MHz: port A driven by the simulator's signal generator, an SPI peer on the hardware
// SPI, and USART0 as two byte queues with the line's timing. No pty and no wall clock
// here: the program around it (main.cpp) bridges the queues and paces the run.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "tools/devsim/Signal.h"

struct avr_t;
struct avr_irq_t;
struct elf_firmware_t;

namespace avrsim {

constexpr uint32_t ClockHz = 16'000'000;

// What answers on the SPI port: as master the board sees MISO tied to MOSI (Loopback) or
// the simulator's flash chip (Flash); Master clocks the given bytes into the board when
// it waits as a slave; None leaves the port alone.
enum class SpiPeer { Loopback, Flash, Master, None };

struct BoardOptions {
  std::string Firmware;
  devsim::SignalKind Signal = devsim::SignalKind::Default;
  uint64_t Seed = 1;
  // Port A shows sample k of the signal from cycle k x SignalStep on.
  uint64_t SignalStep = 160;
  SpiPeer Spi = SpiPeer::Loopback;
  std::vector<uint8_t> MasterBytes;  // SpiPeer::Master
};

class Board {
 public:
  // Loads the firmware; Error() says why when it could not.
  explicit Board(const BoardOptions& options);
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  bool Ok() const { return Avr != nullptr; }
  const std::string& Error() const { return Fault; }

  // Runs until the cycle count reaches `until` (or the core stops; then false).
  bool RunUntil(uint64_t until);
  uint64_t Cycle() const;
  // Resets the chip, as DTR does on a board: the firmware starts again from its banner.
  void Reset();

  // Bytes from the host: each reaches the USART one frame time after the one before.
  void Send(const uint8_t* data, std::size_t count);
  // Bytes the board sent, in order, since the last call.
  std::vector<uint8_t> TakeOutput();

  // Every read of PINA since the last call: the cycle it was made at.
  std::vector<uint64_t> TakePinReads();
  // The value port A shows at a cycle.
  uint8_t PinsAt(uint64_t cycle) const;

  // Received bytes the chip would have lost with the host sending back to back: bytes
  // that waited in the USART longer than two frame times at the firmware's rate (the
  // chip holds two and one being shifted in). simavr itself never loses one.
  uint64_t Overruns() const { return OverrunCount; }
  // The longest a received byte waited for the firmware to read it, in cycles.
  uint64_t LongestRxWait() const { return LongestWait; }
  uint64_t LossLimit() const;
  // Bytes that arrived while the receiver was off (before the firmware set it up).
  uint64_t ArrivedWhileOff() const { return LostBeforeReady; }
  // The cycle (after the last reset) at which the first line ending went out; 0 before.
  uint64_t BannerCycle() const { return BannerAt; }
  // RAM never written since the start above .data and .bss: what the stack never used.
  uint32_t UntouchedRam() const;
  uint32_t StaticRam() const { return DataBss; }
  // What the SPI master (SpiPeer::Master) received from the board.
  const std::vector<uint8_t>& MasterReceived() const { return FromSlave; }
  // The baud rate the firmware set (UBRR0, U2X0); 0 before it did.
  uint32_t Baud() const;

 private:
  static void OnUartOutput(avr_irq_t* irq, uint32_t value, void* param);
  static void OnSpiOutput(avr_irq_t* irq, uint32_t value, void* param);
  static void OnSelect(avr_irq_t* irq, uint32_t value, void* param);
  static uint8_t OnPinRead(avr_t* avr, uint16_t addr, void* param);
  static uint8_t OnUdrRead(avr_t* avr, uint16_t addr, void* param);
  static void OnSpdrWrite(avr_t* avr, uint16_t addr, uint8_t v, void* param);
  static uint64_t OnSignalStep(avr_t* avr, uint64_t when, void* param);
  static void OnXon(avr_irq_t* irq, uint32_t value, void* param);
  static void OnXoff(avr_irq_t* irq, uint32_t value, void* param);
  static void OnRxPending(avr_irq_t* irq, uint32_t value, void* param);
  static uint64_t OnMasterByte(avr_t* avr, uint64_t when, void* param);
  void Hook();
  void QuietUart();
  void DriveSignal();
  void Pump();
  void PaintRam();

  BoardOptions Options;
  devsim::SignalGenerator Signal;
  std::string Fault;
  avr_t* Avr = nullptr;
  // What libsimavr read from the ELF; it keeps pointing into it, so it lives as long.
  elf_firmware_t* Elf = nullptr;
  avr_irq_t* UartIn = nullptr;
  avr_irq_t* SpiIn = nullptr;
  avr_irq_t* PortA[8] = {};
  uint8_t Driven = 0;
  uint64_t NextStep = 0;

  struct Hooked {
    void* Param = nullptr;
    void* Call = nullptr;
  } PinRead, UdrRead, SpdrWrite;

  std::deque<uint8_t> RxQueue;
  bool Xoff = false;
  bool RxWaiting = false;
  uint64_t RxRaisedAt = 0, LongestWait = 0;
  uint64_t OverrunCount = 0, LostBeforeReady = 0;
  std::vector<uint8_t> Output;
  uint64_t ResetAt = 0, BannerAt = 0;
  std::vector<uint64_t> PinReads;

  std::vector<uint8_t> Mosi;  // since SS fell (Flash)
  bool MasterBusy = false;
  std::size_t MasterNext = 0;
  std::vector<uint8_t> FromSlave;
  uint32_t DataBss = 0;
};

}  // namespace avrsim
