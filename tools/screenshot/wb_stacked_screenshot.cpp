// A picture of a stacked decoder: the real main window against the simulator's --signal i2c
// after "Set All", an I2C decoder on channels 7 (SCL) and 8 (SDA) and a 24xx EEPROM decoder
// reading its items, whose row is drawn under the I2C row in channel 8's lane.
// Usage: wb_stacked_screenshot OUTPUT.png   (run it on a display, e.g. under xvfb-run)
#include "tools/screenshot/StackedPicture.h"

int main(int argc, char** argv) {
  constexpr int Samples = 3 * 384;  // three of the simulator's writes, each byte wide enough to read
  const decoders::DecoderConfig i2c = TDecoderDialog::Defaults(*decoders::FindProtocol("i2c"), 8, 0, 0);
  const decoders::DecoderConfig eeprom = TDecoderDialog::Defaults(*decoders::FindProtocol("eeprom24xx"), 8, 0, 0);
  return StackedPicture(argc, argv, "wb_stacked_screenshot", "i2c", Samples, i2c, eeprom);
}
