/*
 * Runs a firmware ELF on a simulated ATmega2560 and sets its own callbacks between the chip's
 * peripherals and the caller. The constructor loads the ELF and then installs the hooks; RunUntil
 * moves the core, and the hooks fire as it runs. Host bytes pass from Send through RxQueue and
 * Pump to the USART, held back while Xoff is set, and the board's bytes gather in Output until
 * TakeOutput. Times are simavr cycle counts. After a failed load Avr stays null, so Ok must hold
 * before the core is used.
 */
#include "tools/avrsim/Board.h"

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <simavr/avr_ioport.h>
#include <simavr/avr_spi.h>
#include <simavr/avr_uart.h>
#include <simavr/sim_avr.h>
#include <simavr/sim_elf.h>
#include <simavr/sim_interrupts.h>
#include <simavr/sim_io.h>
}

#include "tools/devsim/SpiFlash.h"

namespace avrsim {

namespace {
// Data-space addresses of the ATmega2560's registers (its datasheet's register summary).
constexpr uint16_t PINA = 0x20;
constexpr uint16_t SPCR = 0x4C;
constexpr uint16_t SPDR = 0x4E;
constexpr uint8_t SPE = 1 << 6, MSTR = 1 << 4;
constexpr uint16_t UCSR0A = 0xC0, UCSR0B = 0xC1, UBRR0L = 0xC4, UBRR0H = 0xC5, UDR0 = 0xC6;
constexpr uint8_t U2X0 = 1 << 1, RXEN0 = 1 << 4;
// USART0_RX_vect's number on the ATmega2560.
constexpr uint8_t RxVector = 25;
// Both ends are inclusive: 0x200 to 0x21FF is the chip's 8192 bytes of internal SRAM.
constexpr uint16_t RamStart = 0x200, RamEnd = 0x21FF;
// What free RAM is painted with, so the stack's deepest reach shows afterwards.
constexpr uint8_t Paint = 0xC5;
// The SPI master in SpiPeer::Master: it starts 1 ms after the board is ready and
// clocks a byte every 100 us.
constexpr uint64_t MasterStart = ClockHz / 1000, MasterByteTime = ClockHz / 10000;

// simavr's io table starts after the 32 CPU registers that open the data space, so PINA at 0x20
// has index 0.
uint16_t IoIndex(uint16_t dataAddress) { return dataAddress - 32; }
}  // namespace

Board::Board(const BoardOptions& options) : Options(options), Signal(options.Seed, options.Signal) {
  Elf = new elf_firmware_t{};
  elf_firmware_t& firmware = *Elf;
  if (elf_read_firmware(Options.Firmware.c_str(), &firmware) != 0) {
    Fault = "cannot read the firmware " + Options.Firmware;
    return;
  }
  avr_t* avr = avr_make_mcu_by_name("atmega2560");
  if (!avr) {
    Fault = "libsimavr has no atmega2560";
    return;
  }
  avr_init(avr);
  avr_load_firmware(avr, &firmware);
  avr->frequency = ClockHz;
  DataBss = firmware.datasize + firmware.bsssize;
  Avr = avr;
  // The order counts: DriveSignal raises the PortA lines that Hook looks up, and PaintRam starts
  // above DataBss, which must be set by then.
  Hook();
  PaintRam();
  DriveSignal();
}

// The core goes first because it points into what the ELF reader allocated. Fields the reader
// never filled are null from the value-initialisation, and free ignores null.
Board::~Board() {
  if (Avr) avr_terminate(Avr);
  if (!Elf) return;
  for (uint32_t i = 0; i < Elf->symbolcount; ++i) std::free(Elf->symbol[i]);
  std::free(Elf->symbol);
  for (uint8_t* p : {Elf->flash, Elf->eeprom, Elf->fuse, Elf->lockbits}) std::free(p);
  delete Elf;
}

void Board::QuietUart() {
  // Our own bridge, so nothing of simavr's prints the line on its console, and polling
  // the receiver never makes it sleep: the cycle count is the board's time.
  uint32_t flags = 0;
  avr_ioctl(Avr, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
  flags &= ~(AVR_UART_FLAG_STDIO | AVR_UART_FLAG_POLL_SLEEP);
  avr_ioctl(Avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
}

void Board::Hook() {
  QuietUart();

  UartIn = avr_io_getirq(Avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
  avr_irq_register_notify(avr_io_getirq(Avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XON), OnXon, this);
  avr_irq_register_notify(avr_io_getirq(Avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XOFF), OnXoff, this);
  avr_irq_register_notify(avr_get_interrupt_irq(Avr, RxVector) + AVR_INT_IRQ_PENDING, OnRxPending, this);
  avr_irq_register_notify(avr_io_getirq(Avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT), OnUartOutput, this);
  SpiIn = avr_io_getirq(Avr, AVR_IOCTL_SPI_GETIRQ(0), SPI_IRQ_INPUT);
  avr_irq_register_notify(avr_io_getirq(Avr, AVR_IOCTL_SPI_GETIRQ(0), SPI_IRQ_OUTPUT), OnSpiOutput, this);
  // Bit 0 of port B is the SS pin of this chip.
  avr_irq_register_notify(avr_io_getirq(Avr, AVR_IOCTL_IOPORT_GETIRQ('B'), IOPORT_IRQ_PIN0), OnSelect, this);
  for (int i = 0; i < 8; ++i) PortA[i] = avr_io_getirq(Avr, AVR_IOCTL_IOPORT_GETIRQ('A'), i);

  // Reads of PINA and UDR0 and writes of SPDR go through us first, then to simavr's own.
  auto& pin = Avr->io[IoIndex(PINA)].r;
  // The handler already in place is kept with its parameter, so that the hook can pass the access
  // on to it; a null one makes the read hooks return the plain data byte.
  PinRead = {pin.param, reinterpret_cast<void*>(pin.c)};
  pin.c = OnPinRead;
  pin.param = this;
  auto& udr = Avr->io[IoIndex(UDR0)].r;
  UdrRead = {udr.param, reinterpret_cast<void*>(udr.c)};
  udr.c = OnUdrRead;
  udr.param = this;
  auto& spdr = Avr->io[IoIndex(SPDR)].w;
  SpdrWrite = {spdr.param, reinterpret_cast<void*>(spdr.c)};
  spdr.c = OnSpdrWrite;
  spdr.param = this;
}

void Board::PaintRam() {
  for (uint32_t a = RamStart + DataBss; a <= RamEnd; ++a) Avr->data[a] = Paint;
}

// The stack grows down from RamEnd, so counting up from the end of .bss to the first changed byte
// gives the room it never reached.
uint32_t Board::UntouchedRam() const {
  uint32_t n = 0;
  for (uint32_t a = RamStart + DataBss; a <= RamEnd && Avr->data[a] == Paint; ++a) ++n;
  return n;
}

uint64_t Board::Cycle() const { return Avr->cycle; }

// The count is checked between calls of avr_run, so the run can end somewhat past until.
bool Board::RunUntil(uint64_t until) {
  while (Avr->cycle < until) {
    const int state = avr_run(Avr);
    if (state == cpu_Done || state == cpu_Crashed) return false;
  }
  return true;
}

void Board::Reset() {
  avr_reset(Avr);
  // A reset drops the cycle timers and the registers; the line's bytes still come.
  QuietUart();
  ResetAt = Avr->cycle;
  BannerAt = 0;
  PaintRam();
  // Inverting Driven makes each pin that kept its level look changed, so DriveSignal raises it
  // again after the reset. With Driven and the sample both 0x0F, 0x0F ^ 0xF0 is 0xFF and all eight
  // pins are raised.
  Driven = static_cast<uint8_t>(~Driven);
  DriveSignal();
  Xoff = false;
  RxWaiting = false;
  // The reset dropped the timer of OnMasterByte; left true, this flag would keep OnSpdrWrite from
  // ever starting another transfer.
  MasterBusy = false;
  // The reset cleared RXEN0, so bytes still queued here are counted in LostBeforeReady and do not
  // reach the USART.
  Pump();
}

uint8_t Board::PinsAt(uint64_t cycle) const { return Signal.SampleAt(cycle / Options.SignalStep); }

void Board::DriveSignal() {
  const uint64_t k = Avr->cycle / Options.SignalStep;
  const uint8_t v = Signal.SampleAt(k);
  for (int i = 0; i < 8; ++i)
    if (((v ^ Driven) >> i) & 1) avr_raise_irq(PortA[i], (v >> i) & 1);
  Driven = v;
  // Steps stay on multiples of SignalStep even when this runs in mid-step: at cycle 500 with a
  // step of 160, k is 3, NextStep is 640 and the timer is set 140 cycles ahead.
  NextStep = (k + 1) * Options.SignalStep;
  avr_cycle_timer_register(Avr, NextStep - Avr->cycle, OnSignalStep, this);
}

avr_cycle_count_t Board::OnSignalStep(avr_t* avr, avr_cycle_count_t when, void* param) {
  auto* self = static_cast<Board*>(param);
  const uint8_t v = self->Signal.SampleAt(when / self->Options.SignalStep);
  for (int i = 0; i < 8; ++i)
    if (((v ^ self->Driven) >> i) & 1) avr_raise_irq(self->PortA[i], (v >> i) & 1);
  self->Driven = v;
  (void)avr;
  // The next call is set from the cycle this one was due at, not from the current one, so a late
  // call does not shift the later steps.
  return when + self->Options.SignalStep;
}

// Two frames of 10 bits, in cycles: at 117647 baud this is 2720. With no rate set yet the limit is
// the largest value, so no wait counts as an overrun.
uint64_t Board::LossLimit() const {
  const uint32_t baud = Baud();
  return baud ? 2ull * 10 * ClockHz / baud : UINT64_MAX;
}

// The divisor is 16 x (UBRR0 + 1), or 8 x with U2X0: UBRR0 = 16 with U2X0 gives 16000000 / 136 =
// 117647. Zero in UBRR0 is a valid setting (1000000 baud without U2X0), so it means "not set" only
// while the receiver is off.
uint32_t Board::Baud() const {
  const uint32_t ubrr = Avr->data[UBRR0L] | (Avr->data[UBRR0H] & 0x0F) << 8;
  if (!(Avr->data[UCSR0B] & RXEN0) && ubrr == 0) return 0;
  return ClockHz / ((Avr->data[UCSR0A] & U2X0 ? 8 : 16) * (ubrr + 1));
}

void Board::Send(const uint8_t* data, std::size_t count) {
  RxQueue.insert(RxQueue.end(), data, data + count);
  Pump();
}

// simavr's USART times the bytes itself (one every 11 bit times of the rate without
// double speed, slower than the line): it takes them as fast as its queue has room.
void Board::Pump() {
  while (!Xoff && !RxQueue.empty()) {
    const uint8_t b = RxQueue.front();
    // The byte leaves the queue before it is raised, so a nested Pump through OnXon would go on
    // with the next byte and not repeat this one. Xoff is tested again for each byte because the
    // raise can set it.
    RxQueue.pop_front();
    if (!(Avr->data[UCSR0B] & RXEN0)) {
      ++LostBeforeReady;
      continue;
    }
    avr_raise_irq(UartIn, b);
  }
}

void Board::OnXon(avr_irq_t*, uint32_t, void* param) {
  auto* self = static_cast<Board*>(param);
  self->Xoff = false;
  self->Pump();
}

void Board::OnXoff(avr_irq_t*, uint32_t, void* param) { static_cast<Board*>(param)->Xoff = true; }

void Board::OnRxPending(avr_irq_t*, uint32_t value, void* param) {
  auto* self = static_cast<Board*>(param);
  // The first raise starts the clock and later ones leave it alone until OnUdrRead ends the wait.
  if (value && !self->RxWaiting) {
    self->RxWaiting = true;
    self->RxRaisedAt = self->Avr->cycle;
  }
}

std::vector<uint8_t> Board::TakeOutput() {
  std::vector<uint8_t> out;
  out.swap(Output);
  return out;
}

std::vector<uint64_t> Board::TakePinReads() {
  std::vector<uint64_t> reads;
  reads.swap(PinReads);
  return reads;
}

void Board::OnUartOutput(avr_irq_t*, uint32_t value, void* param) {
  auto* self = static_cast<Board*>(param);
  self->Output.push_back(static_cast<uint8_t>(value));
  // Zero stands for "no line ending yet", so only the first one after a reset is kept.
  if (value == '\n' && self->BannerAt == 0) self->BannerAt = self->Avr->cycle - self->ResetAt;
}

uint8_t Board::OnPinRead(avr_t* avr, avr_io_addr_t addr, void* param) {
  auto* self = static_cast<Board*>(param);
  self->PinReads.push_back(avr->cycle);
  auto call = reinterpret_cast<avr_io_read_t>(self->PinRead.Call);
  return call ? call(avr, addr, self->PinRead.Param) : avr->data[addr];
}

uint8_t Board::OnUdrRead(avr_t* avr, avr_io_addr_t addr, void* param) {
  auto* self = static_cast<Board*>(param);
  if (self->RxWaiting) {
    // The wait is closed before simavr's handler runs, so that if the handler raises the interrupt
    // for a further byte, OnRxPending can time it afresh. With a limit of 2720, a wait of 2720
    // cycles passes and 2721 is an overrun.
    self->RxWaiting = false;
    const uint64_t waited = avr->cycle - self->RxRaisedAt;
    self->LongestWait = std::max(self->LongestWait, waited);
    if (waited > self->LossLimit()) ++self->OverrunCount;
  }
  auto call = reinterpret_cast<avr_io_read_t>(self->UdrRead.Call);
  return call ? call(avr, addr, self->UdrRead.Param) : avr->data[addr];
}

void Board::OnSpdrWrite(avr_t* avr, avr_io_addr_t addr, uint8_t v, void* param) {
  auto* self = static_cast<Board*>(param);
  auto call = reinterpret_cast<avr_io_write_t>(self->SpdrWrite.Call);
  if (call) call(avr, addr, v, self->SpdrWrite.Param);
  const uint8_t spcr = avr->data[SPCR];
  const bool slave = (spcr & SPE) && !(spcr & MSTR);
  // A slave that loads SPDR is ready to be clocked. MasterBusy keeps its later writes from
  // restarting a running transfer, and the test for empty guards the index in OnMasterByte.
  // Clearing FromSlave means MasterReceived shows the latest transfer only.
  if (self->Options.Spi == SpiPeer::Master && slave && !self->MasterBusy && !self->Options.MasterBytes.empty()) {
    self->MasterBusy = true;
    self->MasterNext = 0;
    self->FromSlave.clear();
    avr_cycle_timer_register(avr, MasterStart, OnMasterByte, self);
  }
}

avr_cycle_count_t Board::OnMasterByte(avr_t* avr, avr_cycle_count_t when, void* param) {
  auto* self = static_cast<Board*>(param);
  (void)avr;
  if (!self->MasterBusy) return 0;
  // simavr answers with the board's SPDR on its output, which OnSpiOutput keeps.
  avr_raise_irq(self->SpiIn, self->Options.MasterBytes[self->MasterNext++]);
  // A non-zero return is the cycle of the next call and 0 ends the timer: three bytes starting at
  // cycle T go out at T, T + 1600 and T + 3200.
  if (self->MasterNext < self->Options.MasterBytes.size()) return when + MasterByteTime;
  self->MasterBusy = false;
  return 0;
}

void Board::OnSpiOutput(avr_irq_t*, uint32_t value, void* param) {
  auto* self = static_cast<Board*>(param);
  const uint8_t b = static_cast<uint8_t>(value);
  const bool master = self->Avr->data[SPCR] & MSTR;
  switch (self->Options.Spi) {
    case SpiPeer::Master:
      if (!master) self->FromSlave.push_back(b);
      break;
    case SpiPeer::Loopback:
      if (master) avr_raise_irq(self->SpiIn, b);
      break;
    case SpiPeer::Flash:
      if (master) {
        self->Mosi.push_back(b);
        // Transfer is given all the bytes since the select fell, and the last byte of its reply
        // answers the one just sent.
        avr_raise_irq(self->SpiIn, devsim::SpiFlash::Transfer(self->Mosi).back());
      }
      break;
    case SpiPeer::None:
      break;
  }
}

void Board::OnSelect(avr_irq_t*, uint32_t value, void* param) {
  // The flash chip's instruction is the first byte after its select falls.
  if (value == 0) static_cast<Board*>(param)->Mosi.clear();
}

}  // namespace avrsim
