#ifndef WB_FIRMWARE_LINE_H
#define WB_FIRMWARE_LINE_H
// USART0 at 8N1: received bytes wait in a ring filled by the receive interrupt; a frame
// goes out from the transmit interrupt, so the main loop reads packets while it does.
#include <stdint.h>

void line_init(void);
// 1 and the oldest byte, or 0 when none is waiting.
uint8_t line_read(uint8_t* b);
uint8_t line_has_input(void);
// Sends the header of a frame of this kind and length, then the payload, which must stay
// untouched until line_busy() is 0. Waits for the frame before it to be handed over.
void line_send_frame(uint8_t kind, const uint8_t* payload, uint16_t length);
// Bytes outside any frame (the banner).
void line_send_text(const char* text);
// 1 while a frame's bytes are still being handed to the USART.
uint8_t line_busy(void);
void line_wait_idle(void);
// Bytes that came while the ring was full (never, unless the host floods the line).
uint16_t line_overruns(void);

#endif
