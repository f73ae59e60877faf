| The test BIOS's sub program: linked at PRG RAM address 0, copied there by
| the main program through the PRG RAM window, started by the sub CPU's
| reset. It waits for commands in command word 0 (its polling stops the sub
| CPU until the main CPU writes), runs them and answers in the status words.

        .include "bios.inc"

        .equ    TIMER_RELOAD,   0x20            | timer reload value (units of the timer clock)
        .equ    TIMER_SPAN,     0x8000          | stopwatch counts the timer test runs for

| Variables above the code.
        .equ    VARS,           0x00070000
        .equ    IRQ2_COUNT,     VARS + 0x00     | level-2 interrupts taken
        .equ    TIMER_COUNT,    VARS + 0x04     | level-3 interrupts taken
        .equ    PROBE_FREE,     VARS + 0x10     | a word of unprotected PRG RAM

        .text
        .org    0x000
vectors:
        .long   0x0007FFF0                      | supervisor stack
        .long   sub_start
        .rept   23                              | vectors 2-24
        .long   sub_exception
        .endr
        .long   sub_rte                         | 25: level 1 (graphics)
        .long   sub_irq2                        | 26: level 2 (main CPU)
        .long   sub_irq3                        | 27: level 3 (timer)
        .long   sub_rte, sub_rte, sub_rte, sub_rte | 28-31: levels 4-7
        .rept   16                              | 32-47: traps
        .long   sub_exception
        .endr
        .org    0x0C0
probe_protected:
        .long   0x12345678                      | vector 48: a word the write protection keeps
        .org    0x100                           | the protected area ends here

sub_rte:
        rte

sub_irq2:
        addq.l  #1, IRQ2_COUNT
        rte

sub_irq3:
        addq.l  #1, TIMER_COUNT
        rte

| An unexpected exception: 0xDEAD in status word 0 and stop.
sub_exception:
        move.w  #0xDEAD, SGA_STAT
        stop    #0x2700

sub_start:
        move.w  #0x2700, %sr
        clr.l   IRQ2_COUNT
        clr.l   TIMER_COUNT
        move.b  #0, SGA_INTMASK
        move.w  #SUB_HELLO, SGA_STAT + 2
        move.w  #SUB_ALIVE, SGA_STAT
        move.w  #0x2000, %sr
        moveq   #0, %d7                         | the last command word run

| The command loop.
wait_command:
        move.w  SGA_CMD, %d0
        cmp.w   %d7, %d0
        beq.s   wait_command
        move.w  %d0, %d7
        moveq   #0, %d1
        move.b  %d0, %d1
        cmp.w   #CMD_COUNT, %d1
        bcc.s   acknowledge
        add.w   %d1, %d1
        add.w   %d1, %d1
        lea     commands(%pc), %a0
        move.l  (%a0, %d1.w), %a0
        jsr     (%a0)
acknowledge:
        move.w  %d7, SGA_STAT
        bra.s   wait_command

commands:
        .long   cmd_none, cmd_echo, cmd_wram2m, cmd_to1m, cmd_swap1m, cmd_to2m
        .long   cmd_timer, cmd_irq_off, cmd_irq_on, cmd_irq_report, cmd_memory, cmd_busy

cmd_none:
        rts

cmd_echo:
        move.w  SGA_CMD + 2, %d0
        not.w   %d0
        move.w  %d0, SGA_STAT + 2
        move.w  SGA_CMD + 4, %d0
        addq.w  #1, %d0
        move.w  %d0, SGA_STAT + 4
        rts

| d0 = the sum of PATTERN_WORDS words at a0.
sum_words:
        moveq   #0, %d0
        move.w  #PATTERN_WORDS - 1, %d2
1:      add.w   (%a0)+, %d0
        dbra    %d2, 1b
        rts

| PATTERN_WORDS words d0 + i * d1 at a0.
fill_words:
        move.w  #PATTERN_WORDS - 1, %d2
1:      move.w  %d0, (%a0)+
        add.w   %d1, %d0
        dbra    %d2, 1b
        rts

cmd_wram2m:
1:      btst    #1, SGA_MEMMODE                 | DMNA: Word RAM is the sub CPU's
        beq.s   1b
        lea     0x00080000, %a0
        bsr     sum_words
        move.w  %d0, SGA_STAT + 2
        lea     0x00080000, %a0
        move.w  #0xA000, %d0
        moveq   #1, %d1
        bsr     fill_words
        move.b  #0x01, SGA_MEMMODE              | RET: back to the main CPU
        moveq   #0, %d0
        move.b  SGA_MEMMODE, %d0
        move.w  %d0, SGA_STAT + 4
        rts

cmd_to1m:
        move.b  #0x04, SGA_MEMMODE              | 1M, RET 0: the sub CPU has bank 1
        lea     0x000C0000, %a0
        move.w  #0xB000, %d0
        moveq   #5, %d1
        bsr     fill_words
        moveq   #0, %d0
        move.b  SGA_MEMMODE, %d0
        move.w  %d0, SGA_STAT + 2
        rts

cmd_swap1m:
        move.b  #0x05, SGA_MEMMODE              | RET 1: the sub CPU has bank 0
        lea     0x000C0000, %a0
        bsr     sum_words
        move.w  %d0, SGA_STAT + 2
        move.w  0x00080000, SGA_STAT + 4        | the dot image of bank 0's first bytes
        move.w  0x00080006, SGA_STAT + 6
        rts

cmd_to2m:
        move.b  #0x01, SGA_MEMMODE
        moveq   #0, %d0
        move.b  SGA_MEMMODE, %d0
        move.w  %d0, SGA_STAT + 2
        rts

cmd_timer:
        clr.l   TIMER_COUNT
        move.b  #0x08, SGA_INTMASK              | level 3
        move.w  SGA_STOPWATCH, %d1
        move.b  #TIMER_RELOAD, SGA_TIMER
1:      move.w  SGA_STOPWATCH, %d0
        sub.w   %d1, %d0
        cmp.w   #TIMER_SPAN, %d0
        bcs.s   1b
        move.b  #0, SGA_TIMER
        move.b  #0, SGA_INTMASK
        move.w  TIMER_COUNT + 2, SGA_STAT + 2
        rts

cmd_irq_off:
        move.b  #0, SGA_INTMASK
        clr.l   IRQ2_COUNT
        rts

cmd_irq_on:
        move.b  #0x04, SGA_INTMASK              | level 2
        rts

cmd_irq_report:
        move.b  #0, SGA_INTMASK
        move.w  IRQ2_COUNT + 2, SGA_STAT + 2
        rts

cmd_memory:
        move.w  #0xFFFF, probe_protected        | below the protection: ignored
        move.w  probe_protected, SGA_STAT + 2
        move.w  #0x5555, PROBE_FREE
        move.w  PROBE_FREE, SGA_STAT + 4
        move.w  #0x1234, 0x00FE0010             | backup RAM: cell 8 = 0x34, cell 9 = 0x12
        move.b  0x00FE0011, %d0
        lsl.w   #8, %d0
        move.b  0x00FE0013, %d0
        move.w  %d0, SGA_STAT + 6
        moveq   #0, %d0
        move.b  0x00FE3FC1, %d0                 | cell 0x1fe0: the format block's "SEGA_CD_ROM"
        move.w  %d0, SGA_STAT + 8
        rts

| Acknowledges, then keeps the sub CPU busy for ever: a count in status
| word 7 and some arithmetic.
cmd_busy:
        move.w  %d7, SGA_STAT
        moveq   #0, %d0
1:      addq.w  #1, %d0
        move.w  %d0, SGA_STAT + 14
        move.w  %d0, %d1
        mulu.w  %d1, %d1
        move.l  %d1, PROBE_FREE + 4
        bra.s   1b
