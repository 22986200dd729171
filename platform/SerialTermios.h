#pragma once
// The line state in termios2 terms, on its own: a pseudo-terminal, which the tests use,
// forces 8 data bits and no parity whatever it is given, so the mapping is checked here.
// termios2 (not <termios.h>, which clashes with it): only it sets any baud rate,
// 36600 and 128000 included.
#include <asm/termbits.h>

#include "platform/SerialPort.h"

// Changes tio to run the state raw; Unsupported, and tio untouched, for a setting this
// system cannot run (1.5 stop bits, a byte size outside 5..8, ...).
SerialStatus ApplyCommState(const CommState& state, struct termios2& tio);
// The state tio runs. The modem lines are not in termios; they are left as they are.
void ReadCommState(const struct termios2& tio, CommState& state);
