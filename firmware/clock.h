#ifndef WB_FIRMWARE_CLOCK_H
#define WB_FIRMWARE_CLOCK_H
// Milliseconds from Timer2. It stands still while a capture runs with interrupts off:
// what it times (repeat, a packet cut short, a slave no master clocks) never spans one.
#include <stdint.h>

void clock_init(void);
uint32_t clock_ms(void);

#endif
