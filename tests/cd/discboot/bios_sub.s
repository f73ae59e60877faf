| Sub-CPU part of the disc-booting BIOS, linked at PRG RAM address 0: it
| reads the disc's first sectors as a BIOS does, one play command and one
| data-controller transfer each, into the places boot.inc lists, then runs
| the disc's sub program.

        .include "boot.inc"

        .text
        .org    0x000
        .long   0x0007FFF0
        .long   loader_start
        .rept   62
        .long   loader_exception
        .endr

loader_exception:
        move.w  #0xDEAD, SGA_STAT
        stop    #0x2700

loader_start:
        move.w  #0x2700, %sr
        move.b  #0, SGA_INTMASK
        move.b  #15, CDC_INDEX
        move.b  #0, CDC_DATA                    | RESET
        move.b  #10, CDC_INDEX
        move.b  #0x84, CDC_DATA                 | CTRL0: decoder on, write request
        move.b  #0x00, CDC_DATA                 | CTRL1
        move.b  #1, CDC_INDEX
        move.b  #0x22, CDC_DATA                 | IFCTRL: data output, decoder flag
        moveq   #0, %d6                         | the sector

next_sector:
        bsr     play_sector
        bsr     wait_sector                     | d1 = its buffer offset, or -1: play again
        tst.w   %d1
        bmi.s   next_sector
        addq.w  #4, %d1                         | the data after the header
        move.w  %d6, %d0
        add.w   %d0, %d0
        add.w   %d0, %d0
        lea     plan(%pc), %a0
        move.w  (%a0, %d0.w), %d2               | DD
        move.w  2(%a0, %d0.w), %d3              | DMA address
        bsr     transfer
        addq.w  #1, %d6
        cmp.w   #SECTORS, %d6
        bcs.s   next_sector
        move.b  #6, CDD_COMMAND                 | pause
        move.b  #0, CDD_COMMAND + 9
        jmp     SP_ADDRESS

| (DD, DMA address in the destination's units) of each sector.
plan:
        .word   3, 0
        .word   5, 0x2100, 5, 0x2200, 5, 0x2300
        .word   7, 0x0000, 7, 0x0100
        .word   4, 0x0000
        .word   2, 0

| Play command at 00:02:d6.
play_sector:
        lea     CDD_COMMAND, %a1
        move.b  #3, (%a1)
        clr.b   1(%a1)
        clr.b   2(%a1)
        clr.b   3(%a1)
        clr.b   4(%a1)
        move.b  #2, 5(%a1)
        moveq   #0, %d0
        move.w  %d6, %d0
        divu.w  #10, %d0
        move.b  %d0, 6(%a1)                     | frame tens
        swap    %d0
        move.b  %d0, 7(%a1)                     | frame units
        clr.b   8(%a1)
        clr.b   9(%a1)                          | sends it
        rts

| Waits for the decoder's next sector; d1 = its buffer offset when it is
| sector d6 (its header frame), else -1.
wait_sector:
        move.b  #15, CDC_INDEX
        move.b  CDC_DATA, %d0                   | STAT3: clears the decoder flag
1:      move.b  #1, CDC_INDEX
        move.b  CDC_DATA, %d0                   | IFSTAT
        btst    #5, %d0
        bne.s   1b                              | active low: nothing yet
        move.b  #6, CDC_INDEX
        move.b  CDC_DATA, %d0                   | HEAD2: the frame, BCD (below 10 here)
        moveq   #-1, %d1
        cmp.b   %d6, %d0
        bne.s   2f
        move.b  #8, CDC_INDEX
        moveq   #0, %d1
        move.b  CDC_DATA, %d1                   | PTL
        move.b  CDC_DATA, %d0                   | PTH
        lsl.w   #8, %d0
        or.w    %d0, %d1
2:      rts

| One transfer of 2048 bytes from buffer offset d1 by DD d2 to DMA address d3.
transfer:
        move.b  %d2, CDC_MODE
        move.w  %d3, CDC_DMA
        move.b  #2, CDC_INDEX
        move.b  #0xFF, CDC_DATA                 | DBC = 2047
        move.b  #0x07, CDC_DATA
        move.b  %d1, CDC_DATA                   | DAC
        move.w  %d1, %d0
        lsr.w   #8, %d0
        move.b  %d0, CDC_DATA
        move.b  #0, CDC_DATA                    | DTRG
        cmp.w   #3, %d2
        bne.s   1f
        lea     0x00010000, %a0                 | sub-CPU host reads
        move.w  #1023, %d0
2:      move.w  CDC_HOST, (%a0)+
        dbra    %d0, 2b
        rts
1:      cmp.w   #2, %d2
        bne.s   3f
        move.w  #ST_MAIN_READ, SGA_STAT         | the main CPU reads this one
4:      cmp.w   #ST_MAIN_READ, SGA_CMD
        bne.s   4b
3:      btst    #7, CDC_MODE                    | EDT
        beq.s   3b
        rts
