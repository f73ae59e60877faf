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
        .equ    GFX_COUNT,      VARS + 0x08     | level-1 interrupts taken
        .equ    CDD_COUNT,      VARS + 0x0C     | level-4 interrupts taken (drive reports)
        .equ    PROBE_FREE,     VARS + 0x10     | a word of unprotected PRG RAM
        .equ    CDD_COMMAND,    VARS + 0x20     | the next drive command, ten nibbles

        .text
        .org    0x000
vectors:
        .long   0x0007FFF0                      | supervisor stack
        .long   sub_start
        .rept   23                              | vectors 2-24
        .long   sub_exception
        .endr
        .long   sub_irq1                        | 25: level 1 (graphics)
        .long   sub_irq2                        | 26: level 2 (main CPU)
        .long   sub_irq3                        | 27: level 3 (timer)
        .long   sub_irq4                        | 28: level 4 (drive report)
        .long   sub_rte, sub_rte, sub_rte       | 29-31: levels 5-7
        .rept   16                              | 32-47: traps
        .long   sub_exception
        .endr
        .org    0x0C0
probe_protected:
        .long   0x12345678                      | vector 48: a word the write protection keeps
        .org    0x100                           | the protected area ends here

sub_rte:
        rte

sub_irq1:
        addq.l  #1, GFX_COUNT
        rte

sub_irq2:
        addq.l  #1, IRQ2_COUNT
        rte

sub_irq3:
        addq.l  #1, TIMER_COUNT
        rte

sub_irq4:
        addq.l  #1, CDD_COUNT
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
        .long   cmd_gfx, cmd_pcm, cmd_cdda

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

        .include "words.inc"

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

| The graphics chip draws the stamp picture (bios.inc) into 2M Word RAM;
| its end interrupt (level 1) is awaited, then status 1 = the sum of the
| image's words, status 2 = level-1 interrupts taken, status 3 = register
| 0x58 (busy bit clear), and Word RAM goes back to the main CPU.
        .equ    SGA_GFX,        GA_SUB + 0x58
        .equ    WORD_RAM,       0x00080000
cmd_gfx:
1:      btst    #1, SGA_MEMMODE                 | DMNA: Word RAM is the sub CPU's
        beq.s   1b
| Stamp 1: its 128 bytes 0x13 + 0x25 i.
        lea     WORD_RAM + 0x80, %a0
        moveq   #0x13, %d0
        move.w  #127, %d2
1:      move.b  %d0, (%a0)+
        add.b   #0x25, %d0
        dbra    %d2, 1b
| The map: entry i = stamp 1 with rotation i & 3 and flip i & 4, but no
| stamp (transparent) where i & 0x1f = 0x1f.
        lea     WORD_RAM + PIC_MAP, %a0
        moveq   #0, %d1
1:      moveq   #0, %d0
        move.w  %d1, %d3
        and.w   #0x1f, %d3
        cmp.w   #0x1f, %d3
        beq.s   2f
        move.w  %d1, %d0
        and.w   #7, %d0
        lsl.w   #8, %d0
        lsl.w   #5, %d0
        or.w    #1, %d0
2:      move.w  %d0, (%a0)+
        addq.w  #1, %d1
        cmp.w   #256, %d1
        bne.s   1b
| The trace vectors.
        lea     WORD_RAM + PIC_TRACE, %a0
        move.w  #PIC_X0, %d0
        move.w  #PIC_Y0, %d1
        move.w  #PIC_SIZE - 1, %d2
1:      move.w  %d0, (%a0)+
        move.w  %d1, (%a0)+
        move.w  #PIC_DX, (%a0)+
        move.w  #PIC_DY, (%a0)+
        subq.w  #3, %d0
        addq.w  #5, %d1
        dbra    %d2, 1b
| The chip: registers 0x58-0x66, the last one starts it.
        clr.l   GFX_COUNT
        move.b  #0x02, SGA_INTMASK              | level 1
        move.w  #0x0000, SGA_GFX                | 16x16 stamps, one screen, no repeat
        move.w  #PIC_MAP / 4, SGA_GFX + 2
        move.w  #PIC_SIZE / 8 - 1, SGA_GFX + 4  | height in cells - 1
        move.w  #PIC_IMAGE / 4, SGA_GFX + 6
        move.w  #0, SGA_GFX + 8
        move.w  #PIC_SIZE, SGA_GFX + 10         | width in dots
        move.w  #PIC_SIZE, SGA_GFX + 12         | lines
        move.w  #PIC_TRACE / 4, SGA_GFX + 14
1:      tst.l   GFX_COUNT
        beq.s   1b
        move.b  #0, SGA_INTMASK
        lea     WORD_RAM + PIC_IMAGE, %a0
        moveq   #0, %d0
        move.w  #PIC_SIZE * PIC_SIZE / 4 - 1, %d2
1:      add.w   (%a0)+, %d0
        dbra    %d2, 1b
        move.w  %d0, SGA_STAT + 2
        move.w  GFX_COUNT + 2, SGA_STAT + 4
        move.w  SGA_GFX, SGA_STAT + 6
        move.b  #0x01, SGA_MEMMODE              | RET: back to the main CPU
        rts

| The PCM chip: channel 0 plays a square tone from bank 0 (32-byte period,
| 8 periods, looped from the start) on the left at 0x400 (half speed);
| channel 1 plays bank 1 on the right at 0x800: a falling ramp of 256 bytes
| once, then a 64-byte square looped from 0x1100 for ever.
        .equ    PCM_REG,        0x00FF0001      | register n at PCM_REG + 2n
        .equ    PCM_WINDOW,     0x00FF2001      | byte i of the bank at PCM_WINDOW + 2i
cmd_pcm:
        move.b  #0xFF, PCM_REG + 16             | all channels off
        move.b  #0x00, PCM_REG + 14             | chip off, bank 0
        lea     PCM_WINDOW, %a0
        moveq   #0x30, %d3
        moveq   #4, %d4
        move.w  #256, %d5
        bsr     pcm_square                      | byte 256: the loop byte
        move.b  #0x01, PCM_REG + 14             | bank 1 (0x1000)
        lea     PCM_WINDOW, %a0
        moveq   #0, %d1
1:      move.w  %d1, %d0
        lsr.w   #1, %d0
        neg.b   %d0
        add.b   #0x7F, %d0                      | 0x7f - i / 2
        move.b  %d0, (%a0)
        addq.l  #2, %a0
        addq.w  #1, %d1
        cmp.w   #256, %d1
        bne.s   1b
        moveq   #0x20, %d3
        moveq   #5, %d4
        moveq   #64, %d5
        bsr     pcm_square                      | 0x1140: the loop byte
        lea     pcm_channels(%pc), %a1
        moveq   #0, %d1
1:      move.b  %d1, %d0
        or.b    #0xC0, %d0                      | select channel d1
        move.b  %d0, PCM_REG + 14
        lea     PCM_REG, %a0
        moveq   #6, %d2
2:      move.b  (%a1)+, (%a0)
        addq.l  #2, %a0
        dbra    %d2, 2b
        addq.l  #1, %a1
        addq.w  #1, %d1
        cmp.w   #2, %d1
        bne.s   1b
        move.b  #0x80, PCM_REG + 14             | chip on
        move.b  #0xFC, PCM_REG + 16             | channels 0 and 1 on
        rts

| pcm_square: d5 bytes of a square wave at a0 in the PCM window (+d3, and
| -d3 while bit d4 of the byte's index is set), then the loop byte.
pcm_square:
        moveq   #0, %d1
1:      move.b  %d3, %d0
        btst    %d4, %d1
        beq.s   2f
        or.b    #0x80, %d0
2:      move.b  %d0, (%a0)
        addq.l  #2, %a0
        addq.w  #1, %d1
        cmp.w   %d5, %d1
        bne.s   1b
        move.b  #0xFF, (%a0)
        rts

| env, pan, step low, step high, loop low, loop high, start; a pad byte.
pcm_channels:
        .byte   0xFF, 0x0F, 0x00, 0x04, 0x00, 0x00, 0x00, 0
        .byte   0xFF, 0xF0, 0x00, 0x08, 0x00, 0x11, 0x10, 0

| CD audio through the drive, its reports awaited by their interrupt (level
| 4): the first and last track of the disc; when the last is 2 or more, the
| start of track 2, then the PCM chip falls silent (the track is heard
| alone) and the drive plays from there. Status 1 = the track the drive
| reports playing, 0 when there is none (no disc, or no track 2: the PCM
| chip plays on).
cmd_cdda:
        clr.w   SGA_STAT + 2
        clr.l   CDD_COUNT
        move.b  #0x10, SGA_INTMASK              | level 4
        lea     CDD_COMMAND, %a0
        moveq   #9, %d0
1:      clr.b   (%a0)+
        dbra    %d0, 1b
        move.b  #CDD_QUERY, CDD_COMMAND
        move.b  #CDD_Q_TRACKS, CDD_COMMAND + 3
        bsr     cdd_send
        moveq   #0, %d0
        move.b  SGA_CDD_REPORT + 4, %d0         | word 2: the last track, two digits
        mulu.w  #10, %d0
        add.b   SGA_CDD_REPORT + 5, %d0
        cmp.w   #2, %d0
        bcs.s   9f
        move.b  #CDD_Q_START, CDD_COMMAND + 3
        move.b  #2, CDD_COMMAND + 5             | track 02
        bsr     cdd_send
        lea     SGA_CDD_REPORT + 2, %a0         | words 1-3: minutes, seconds, frames
        lea     CDD_COMMAND + 2, %a1
        moveq   #5, %d0
1:      move.b  (%a0)+, (%a1)+
        dbra    %d0, 1b
        and.b   #7, CDD_COMMAND + 6             | the frames' tens (no data-track flag)
        move.b  #0xFF, PCM_REG + 16             | all PCM channels off
        move.b  #CDD_PLAY, CDD_COMMAND
        bsr     cdd_send
        moveq   #0, %d0
        move.b  SGA_CDD_REPORT + 2, %d0         | word 1: the track playing
        mulu.w  #10, %d0
        add.b   SGA_CDD_REPORT + 3, %d0
        move.w  %d0, SGA_STAT + 2
9:      move.b  #0, SGA_INTMASK
        rts

| cdd_send: the ten nibbles at CDD_COMMAND into the command registers (the
| last write sends them), then waits for the drive's report.
cdd_send:
        move.l  CDD_COUNT, %d1
        lea     CDD_COMMAND, %a0
        lea     SGA_CDD_CMD, %a1
        moveq   #9, %d0
1:      move.b  (%a0)+, (%a1)+
        dbra    %d0, 1b
1:      cmp.l   CDD_COUNT, %d1
        beq.s   1b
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
