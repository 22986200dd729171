#include "tools/devsim/SpiFlash.h"

#include <cstring>

namespace devsim {

namespace {
constexpr char Contents[] = "Wavebrook flash 0123456789ABCDEF\r\n";
constexpr uint32_t ContentsLength = sizeof Contents - 1;
}  // namespace

uint8_t SpiFlash::ByteAt(uint32_t address) {
  return static_cast<uint8_t>(Contents[(address % Size) % ContentsLength]);
}

std::vector<uint8_t> SpiFlash::Transfer(const std::vector<uint8_t>& mosi) {
  // Nothing drives MISO while the instruction is shifted in: the line floats high.
  std::vector<uint8_t> miso(mosi.size(), 0xFF);
  if (mosi.empty()) return miso;
  switch (mosi[0]) {
    case ReadJedecId:
      for (std::size_t i = 1; i < miso.size() && i <= 3; ++i) miso[i] = JedecId[i - 1];
      break;
    case ReadStatus:
      // Never busy, never write-enabled; the register repeats while the clock runs.
      for (std::size_t i = 1; i < miso.size(); ++i) miso[i] = 0x00;
      break;
    case ReadData: {
      if (mosi.size() < 4) break;  // the address was not complete: no data
      uint32_t address = static_cast<uint32_t>(mosi[1]) << 16 | mosi[2] << 8 | mosi[3];
      for (std::size_t i = 4; i < miso.size(); ++i) miso[i] = ByteAt(address++);
      break;
    }
    default:
      break;
  }
  return miso;
}

}  // namespace devsim
