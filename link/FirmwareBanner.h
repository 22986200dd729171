#pragma once
// The line Wavebrook's own firmware sends once it is ready after the board's reset, in
// ASCII outside any frame (the frame parser skips it): "Wavebrook firmware <version>\r\n".
#include <cstddef>
#include <cstdint>
#include <string>

class TFirmwareBanner {
 public:
  static constexpr const char* Prefix = "Wavebrook firmware ";
  static constexpr std::size_t MaxVersion = 32;

  // One byte of the line; true when it ended a banner, whose version Version() holds then.
  bool Feed(uint8_t byte);
  const std::string& Version() const { return Found; }

 private:
  void Restart(uint8_t byte);

  std::size_t Matched = 0;  // bytes of Prefix seen
  std::string Collected;    // the version so far
  bool InVersion = false;
  bool SawCr = false;
  std::string Found;
};
