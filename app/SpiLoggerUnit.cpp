// The SPI Logger tab's behaviour lives here: its handlers, the resend timer and the display
// of received bytes.
#include "app/MainUnit.h"

void TMainForm::ConnectSpiHandlers() {}

void TMainForm::ReceiveSpiData(const uint8_t*, uint16_t) {}
