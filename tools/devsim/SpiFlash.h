#pragma once
// A small SPI flash chip on the device's SPI port: one transfer is one chip-select
// period, so its first byte is the instruction.
#include <cstdint>
#include <vector>

namespace devsim {

class SpiFlash {
 public:
  static constexpr uint8_t ReadJedecId = 0x9F;
  static constexpr uint8_t ReadStatus = 0x05;
  static constexpr uint8_t ReadData = 0x03;
  // A 64-Mbit part: manufacturer EF, memory type 40, capacity 17.
  static constexpr uint8_t JedecId[3] = {0xEF, 0x40, 0x17};
  static constexpr uint32_t Size = 8u << 20;

  // What the chip drives on MISO while the host clocks out mosi.
  static std::vector<uint8_t> Transfer(const std::vector<uint8_t>& mosi);
  // The fixed contents: readable text, so the SPI tab's character view shows it.
  static uint8_t ByteAt(uint32_t address);
};

}  // namespace devsim
