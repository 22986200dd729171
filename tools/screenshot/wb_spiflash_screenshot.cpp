// A picture of the SPI flash decoder: the real main window against the simulator's
// --signal spiflash after "Set All", an SPI decoder on channels 3 to 5 with MISO on channel 7
// and an SPI flash decoder reading its items, whose row is drawn under the MOSI row in channel 4's lane.
// Usage: wb_spiflash_screenshot OUTPUT.png   (run it on a display, e.g. under xvfb-run)
#include "tools/screenshot/StackedPicture.h"

int main(int argc, char** argv) {
  constexpr int Samples = 1072;  // the simulator's whole conversation
  const decoders::Descriptor& spiProtocol = *decoders::FindProtocol("spi");
  decoders::DecoderConfig spi = TDecoderDialog::Defaults(spiProtocol, 8, 0, 0);
  spi.Values.at(static_cast<size_t>(spiProtocol.SettingIndex("Miso"))) = 6;  // channel 7
  const decoders::DecoderConfig flash = TDecoderDialog::Defaults(*decoders::FindProtocol("spiflash"), 8, 0, 0);
  return StackedPicture(argc, argv, "wb_spiflash_screenshot", "spiflash", Samples, spi, flash);
}
