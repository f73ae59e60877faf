| The disc's main program, brought by the BIOS from Word RAM into work RAM:
| it keeps the sums, adds its own, and shows a green screen.

        .include "boot.inc"

        .equ    VDP_DATA,       0x00C00000
        .equ    VDP_CTRL,       0x00C00004

        .text
ip_start:
        move.w  GA_STAT + 2, RESULT + 2 * R_SP_PRG_SUM
        move.w  GA_STAT + 4, RESULT + 2 * R_SP_WORD_SUM
        lea     HOST_SECTOR, %a0
        move.w  #1023, %d1
        bsr     sum
        move.w  %d0, RESULT + 2 * R_HOST_SUM
        lea     IP_ADDRESS, %a0
        move.w  #2047, %d1
        bsr     sum
        move.w  %d0, RESULT + 2 * R_IP_SUM
        move.w  #0x8004, VDP_CTRL
        move.w  #0x8144, VDP_CTRL               | display on
        move.w  #0x8C81, VDP_CTRL               | 40 cells
        move.w  #0x8700, VDP_CTRL               | backdrop: colour 0
        move.l  #0xC0000000, VDP_CTRL
        move.w  #0x00E0, VDP_DATA               | green
        move.w  #0x600D, RESULT + 2 * R_DONE
1:      bra.s   1b

sum:
        moveq   #0, %d0
1:      add.w   (%a0)+, %d0
        dbra    %d1, 1b
        rts
