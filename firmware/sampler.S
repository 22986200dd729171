; The cycle-exact loops: each read of PINA is exactly one sample period after the one
; before it, in the trigger wait, across the edge and through the capture. Interrupts
; are off (the caller's job); the USART is polled in every delay round, and a received
; byte ends the run at once, left unread, so its interrupt takes it and none is lost.
;
; Cycle counts are the ATmega2560's (3-byte PC): in 1, mov/eor/com/and/subi/sbci 1,
; st X+ 2, ldd 2, lds 2, sbiw 2, brne/breq/brlt 1 not taken and 2 taken, sbrc 2 when
; it skips a one-word instruction, rjmp 2, ijmp 2, nop 1.
;
; A delay of n rounds and r rest cycles takes 9n + 1 + r cycles: each round polls the
; line (lds 2, sbrc 2) and counts down 24 bits (subi, sbci, sbci 3, brne 2); the last
; brne falls through (-1); ijmp (2) lands r nops before the end of an 8-nop sled.

#include <avr/io.h>

#define PLAN_BUF 0
#define PLAN_COUNT 2
#define PLAN_MASK 4
#define PLAN_FLIP 5
#define PLAN_TRIGGER 6
#define PLAN_WAIT 7
#define PLAN_CAPTURE 11
#define PLAN_EDGE 15
#define PLAN_EDGE_TARGET 19

; Registers while running:
;   X  next free byte of the buffer      r24:r25 samples still to store
;   r2 the last read, flipped            r3 the last read as read
;   r4 the trigger mask in force (0 for the first read, when no edge can be seen yet)
;   r5 the trigger mask                  r6 the flip
;   r7..r9, r10:r11  the wait loop's rounds and sled target
;   r12..r14, r16:r17 the capture loop's rounds and sled target
;   Y  the plan (the edge path reads its delay from it)
;   r20..r22 the round counter           r18, r19, r23 scratch

.macro DELAY_ROUNDS sled
1:  lds  r19, UCSR0A
    sbrc r19, RXC0
    rjmp sampler_abort
    subi r20, 1
    sbci r21, 0
    sbci r22, 0
    brne 1b
    ijmp
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    nop
\sled:
.endm

; Z = \sled minus the rest r19 (in words), so ijmp runs r19 nops.
.macro SLED_TARGET sled
    ldi  r30, lo8(pm(\sled))
    ldi  r31, hi8(pm(\sled))
    sub  r30, r19
    sbc  r31, r1
.endm

    .section .text.sampler_run,"ax",@progbits
    .global sampler_run
    .type sampler_run, @function
sampler_run:
    push r2
    push r3
    push r4
    push r5
    push r6
    push r7
    push r8
    push r9
    push r10
    push r11
    push r12
    push r13
    push r14
    push r16
    push r17
    push r28
    push r29
    movw r28, r24
    ldd  r26, Y+PLAN_BUF
    ldd  r27, Y+PLAN_BUF+1
    ldd  r24, Y+PLAN_COUNT
    ldd  r25, Y+PLAN_COUNT+1
    ldd  r5, Y+PLAN_MASK
    ldd  r6, Y+PLAN_FLIP
    ldd  r7, Y+PLAN_WAIT
    ldd  r8, Y+PLAN_WAIT+1
    ldd  r9, Y+PLAN_WAIT+2
    ldd  r19, Y+PLAN_WAIT+3
    SLED_TARGET wait_sled
    movw r10, r30
    ldd  r12, Y+PLAN_CAPTURE
    ldd  r13, Y+PLAN_CAPTURE+1
    ldd  r14, Y+PLAN_CAPTURE+2
    ldd  r19, Y+PLAN_CAPTURE+3
    SLED_TARGET capture_sled
    movw r16, r30
    ldd  r19, Y+PLAN_EDGE+3
    SLED_TARGET edge_sled
    std  Y+PLAN_EDGE_TARGET, r30
    std  Y+PLAN_EDGE_TARGET+1, r31
    clr  r4
    ldd  r19, Y+PLAN_TRIGGER
    tst  r19
    brne wait
    rjmp capture

; The trigger wait: 18 cycles + delay.
wait:
    in   r18, _SFR_IO_ADDR(PINA)    ; 1   the read
    mov  r23, r18                   ; 1
    eor  r23, r6                    ; 1   flipped, so the edge sought is always 0 -> 1
    mov  r19, r2                    ; 1
    com  r19                        ; 1
    and  r19, r23                   ; 1   low before, high now
    and  r19, r4                    ; 1   ...on the trigger channel
    brne edge                       ; 1   (2 taken)
    mov  r2, r23                    ; 1
    mov  r3, r18                    ; 1
    mov  r4, r5                     ; 1   from the second read on, an edge can be seen
    mov  r20, r7                    ; 1
    mov  r21, r8                    ; 1
    mov  r22, r9                    ; 1
    movw r30, r10                   ; 1
    DELAY_ROUNDS wait_sled          ; 9n + 1 + r
    rjmp wait                       ; 2

; The edge, 9 cycles after its read: the capture starts with the read before it.
; 30 cycles + delay from the edge's read to the next.
edge:
    st   X+, r3                     ; 2
    st   X+, r18                    ; 2
    sbiw r24, 2                     ; 2
    brlt sampler_done               ; 1
    breq sampler_done               ; 1
    ldd  r20, Y+PLAN_EDGE           ; 2
    ldd  r21, Y+PLAN_EDGE+1         ; 2
    ldd  r22, Y+PLAN_EDGE+2         ; 2
    ldd  r30, Y+PLAN_EDGE_TARGET    ; 2
    ldd  r31, Y+PLAN_EDGE_TARGET+1  ; 2
    DELAY_ROUNDS edge_sled          ; 9n + 1 + r
    rjmp capture                    ; 2

; The capture: 13 cycles + delay.
capture:
    in   r18, _SFR_IO_ADDR(PINA)    ; 1   the read
    st   X+, r18                    ; 2
    sbiw r24, 1                     ; 2
    breq sampler_done               ; 1
    mov  r20, r12                   ; 1
    mov  r21, r13                   ; 1
    mov  r22, r14                   ; 1
    movw r30, r16                   ; 1
    DELAY_ROUNDS capture_sled       ; 9n + 1 + r
    rjmp capture                    ; 2

sampler_done:
    clr  r24
    rjmp sampler_leave
sampler_abort:
    ldi  r24, 1
sampler_leave:
    pop  r29
    pop  r28
    pop  r17
    pop  r16
    pop  r14
    pop  r13
    pop  r12
    pop  r11
    pop  r10
    pop  r9
    pop  r8
    pop  r7
    pop  r6
    pop  r5
    pop  r4
    pop  r3
    pop  r2
    ret
    .size sampler_run, .-sampler_run
