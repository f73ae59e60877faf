| The disc's sub program, loaded by the BIOS into PRG RAM from sectors 1-3
| and run there: sums of what the BIOS loaded, then ST_BOOTED.

        .include "boot.inc"

        .text
sp_start:
        lea     0x00010000, %a0                 | sectors 0-3 in PRG RAM
        move.w  #4095, %d1
        bsr     sum
        move.w  %d0, SGA_STAT + 2
        lea     0x00080000, %a0                 | sectors 4-5 in 2M Word RAM
        move.w  #2047, %d1
        bsr     sum
        move.w  %d0, SGA_STAT + 4
        move.w  #ST_BOOTED, SGA_STAT
1:      bra.s   1b

| d0 = the 16-bit sum of d1 + 1 words from a0.
sum:
        moveq   #0, %d0
1:      add.w   (%a0)+, %d0
        dbra    %d1, 1b
        rts
