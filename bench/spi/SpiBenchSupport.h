#pragma once
// What the SPI benchmarks add to the main-window tests' support: the window made ready for
// SPI answers and a writer that waits while the line is full.
#include <QByteArray>

#include "tests/app/AppTestSupport.h"

// Shows the SPI tab, opens the port (COM1 of the window's INI file) and makes SPI the
// active side. False if the port did not open.
bool ReadyForSpi(TestWindow& w);

// Writes all of bytes to a non-blocking descriptor, waiting while the line is full.
bool WriteAll(int fd, const QByteArray& bytes);
