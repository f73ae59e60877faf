| Main-CPU part of a BIOS that boots a disc: it starts the sub CPU with the
| loader (bios_sub.s), reads one sector by host reads when the loader asks,
| and once the disc's sub program ran it copies the disc's main program out
| of Word RAM into work RAM and runs it.

        .include "boot.inc"

        .text
        .org    0x000
        .long   0x00FFFE00
        .long   _start
        .rept   62
        .long   exception
        .endr

        .org    0x100
        .ascii  "SEGA MEGA DRIVE "
        .ascii  "(C)MORV 2026.DEC"
        .ascii  "    BOOT ROM DISC LOADER FOR THE MORVALUNE SEGA CD TESTS          "
        .org    0x1F0
        .ascii  "U               "

        .org    0x200
_start:
        move.w  #0x2700, %sr
        lea     RESULT, %a0
        moveq   #15, %d0
1:      clr.w   (%a0)+
        dbra    %d0, 1b
        move.b  #0x02, GA_RESET                 | sub CPU held, bus requested
1:      btst    #1, GA_RESET
        beq.s   1b
        move.b  #0x00, GA_PROTECT
        lea     loader(%pc), %a0
        lea     0x00020000, %a1                 | PRG RAM through the window
        move.w  #(loader_end - loader) / 4 - 1, %d0
1:      move.l  (%a0)+, (%a1)+
        dbra    %d0, 1b
        move.b  #0x01, GA_RESET                 | the loader starts

| Sector 7 through the main CPU's host data port.
1:      cmp.w   #ST_MAIN_READ, GA_STAT
        bne.s   1b
2:      btst    #6, MCDC_MODE                   | DSR: data ready
        beq.s   2b
        lea     HOST_SECTOR, %a0
        move.w  #1023, %d0
3:      move.w  MCDC_HOST, (%a0)+
        dbra    %d0, 3b
        move.w  #ST_MAIN_READ, GA_CMD           | tells the loader

| The disc's main program, from Word RAM into work RAM.
1:      cmp.w   #ST_BOOTED, GA_STAT
        bne.s   1b
        lea     0x00200000, %a0
        lea     IP_ADDRESS, %a1
        move.w  #1023, %d0
1:      move.l  (%a0)+, (%a1)+
        dbra    %d0, 1b
        jmp     IP_ADDRESS

exception:
        move.w  #0xBAD0, RESULT + 2 * R_FAIL
        stop    #0x2700

        .align  4
loader:
        .incbin "bios_sub.bin"
        .align  4
loader_end:
