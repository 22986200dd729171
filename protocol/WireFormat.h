#pragma once
// The constants of the two wire formats. Shared by the program and the device simulator;
// each side writes its own encoder and decoder from them.
#include <cstdint>

namespace wire {

// Device to host: AA EF AA 55, kind, 16-bit length (low byte first), payload.
constexpr uint8_t Preamble[4] = {0xAA, 0xEF, 0xAA, 0x55};
constexpr uint8_t KindCaptureData = 1;
constexpr uint8_t KindSpiData = 2;
constexpr int FrameHeaderSize = 7;
constexpr int MaxPayload = 3000;

// Host to device: AA, code, parameters.
constexpr uint8_t CommandStart = 0xAA;
constexpr uint8_t CodeSetTrigger = 1;
constexpr uint8_t CodeSetTimer = 2;
constexpr uint8_t CodeSetSamples = 3;
constexpr uint8_t CodeSpiSetup = 4;
constexpr uint8_t CodeSpiTransfer = 5;
constexpr uint8_t CodeSetAll = 255;
constexpr int FixedPacketSize = 11;   // every code but SpiTransfer
constexpr int MaxSpiBytes = 1499;     // SpiTransfer is byte count + 2 long

// Trigger edge byte of the acquisition packet.
constexpr uint8_t EdgeFalling = 0;
constexpr uint8_t EdgeRising = 1;
constexpr uint8_t EdgeNone = 2;

}  // namespace wire
