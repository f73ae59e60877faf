| The test BIOS's main program (the main CPU sees it at address 0). It sets
| up a text screen, takes the sub CPU's bus, copies the sub program into PRG
| RAM through the window, releases the sub CPU and drives it through the
| communication registers; every result goes into RESULT (work RAM) and the
| vertical interrupt shows RESULT on screen, one hexadecimal row per word.

        .include "bios.inc"

        .equ    VDP_DATA,       0x00C00000
        .equ    VDP_CTRL,       0x00C00004

| Work RAM.
        .equ    FRAMES,         0x00FF0000      | vertical interrupts so far (long)
        .equ    SEQUENCE,       0x00FF0004      | the last command's sequence number
        .equ    RESULT,         0x00FF0100      | RESULT_COUNT words, shown on screen
        .equ    RESULT_COUNT,   25
        .equ    DONE,           0x600D          | RESULT word 0 once every test has run
| Results not shown on screen (the picture stands beside the rows).
        .equ    GFX_SUM,        0x00FF0200      | the sub CPU's sum of the graphics chip's image
        .equ    GFX_IRQ,        0x00FF0202      | level-1 interrupts the sub CPU took (one)
        .equ    CDDA_TRACK,     0x00FF0204      | the audio track the drive plays (0: the disc has no track 2)

| RESULT words (index: what it holds).
        .equ    R_DONE,         0x00
        .equ    R_HELLO,        0x01    | the sub program's first status word 1
        .equ    R_ECHO_NOT,     0x02    | ~0x1234
        .equ    R_ECHO_INC,     0x03    | 0x5678 + 1
        .equ    R_2M_SUB_SUM,   0x04    | the sub CPU's sum of the main CPU's 2M pattern
        .equ    R_2M_RETURNED,  0x05    | memory mode after the sub CPU gave Word RAM back
        .equ    R_2M_MAIN_SUM,  0x06    | the main CPU's sum of the sub CPU's 2M pattern
        .equ    R_1M_SUB_SUM,   0x07    | the sub CPU's sum of bank 0 (the main CPU's pattern)
        .equ    R_1M_DOT0,      0x08    | dot image word at 0x080000
        .equ    R_1M_MAIN_SUM,  0x09    | the main CPU's sum of bank 1 (the sub CPU's pattern)
        .equ    R_2M_MODE,      0x0A    | memory mode back in 2M
        .equ    R_TIMER,        0x0B    | timer interrupts over 0x8000 stopwatch counts
        .equ    R_IRQ2,         0x0C    | level-2 interrupts taken (two of three requests enabled)
        .equ    R_STOPWATCH,    0x0D    | stopwatch counts over 60 frames
        .equ    R_BUSY,         0x0E    | the sub CPU's running count
        .equ    R_2M_WORD4,     0x0F    | 2M word at 0x200004: bank 0's word 1
        .equ    R_2M_WORD6,     0x10    | 2M word at 0x200006: bank 1's word 1
        .equ    R_PROTECTED,    0x11    | a protected PRG RAM word after a sub-CPU write
        .equ    R_UNPROTECTED,  0x12    | an unprotected one
        .equ    R_RAMCART_SIZE, 0x13    | RAM cartridge size code
        .equ    R_RAMCART_CELL, 0x14    | a RAM cartridge cell written and read back
        .equ    R_BRAM_CELLS,   0x15    | backup RAM cells 8 and 9 after a word write of 0x1234
        .equ    R_BRAM_FORMAT,  0x16    | backup RAM cell 0x1fe0
        .equ    R_SWAP_PENDING, 0x17    | memory mode read right after the main CPU set DMNA
        .equ    R_1M_DOT6,      0x18    | dot image word at 0x080006

        .macro  RESULT_W index, source
        move.w  \source, RESULT + 2 * \index
        .endm

        .text
        .org    0x000
        .long   0x00FFFE00
        .long   _start
        .rept   28                              | vectors 2-29
        .long   exception
        .endr
        .long   vertical_interrupt              | 30: level 6
        .rept   33                              | 31-63
        .long   exception
        .endr

        .org    0x100
        .ascii  "SEGA MEGA DRIVE "
        .ascii  "(C)MORV 2026.DEC"
        .ascii  "    BOOT ROM TEST BIOS FOR THE MORVALUNE SEGA CD                  "
        .org    0x1F0
        .ascii  "U               "

        .org    0x200
_start:
        move.w  #0x2700, %sr
        bsr     vdp_init
        bsr     load_font
        clr.l   FRAMES
        clr.w   SEQUENCE
        lea     RESULT, %a0
        move.w  #RESULT_COUNT - 1, %d0
1:      clr.w   (%a0)+
        dbra    %d0, 1b

| Take the sub CPU's bus (reset held), copy its program, release it.
        move.b  #0x02, GA_RESET
1:      btst    #1, GA_RESET
        beq.s   1b
        move.b  #0x01, GA_PROTECT               | PRG RAM 0x000-0x0ff protected from the sub CPU
        move.b  #0x00, GA_MEMMODE               | PRG bank 0 in the window
        lea     sub_program(%pc), %a0
        lea     0x00020000, %a1
        move.w  #(sub_program_end - sub_program) / 4 - 1, %d0
1:      move.l  (%a0)+, (%a1)+
        dbra    %d0, 1b
        move.b  #0x01, GA_RESET                 | reset released, bus free: the sub CPU starts
        move.w  #0x2000, %sr

1:      cmp.w   #SUB_ALIVE, GA_STAT
        bne.s   1b
        RESULT_W R_HELLO, GA_STAT + 2

| Commands.
        move.w  #0x1234, GA_CMD + 2
        move.w  #0x5678, GA_CMD + 4
        moveq   #CMD_ECHO, %d0
        bsr     command
        RESULT_W R_ECHO_NOT, GA_STAT + 2
        RESULT_W R_ECHO_INC, GA_STAT + 4

| 2M Word RAM: the main CPU's pattern, handed to the sub CPU and back.
        lea     0x00200000, %a0
        moveq   #0, %d0
        moveq   #3, %d1
        bsr     fill_words
        move.b  #0x02, GA_MEMMODE               | DMNA: Word RAM to the sub CPU
        moveq   #0, %d0
        move.b  GA_MEMMODE, %d0
        RESULT_W R_SWAP_PENDING, %d0
        moveq   #CMD_WRAM2M, %d0
        bsr     command
        RESULT_W R_2M_SUB_SUM, GA_STAT + 2
        moveq   #0, %d0
        move.b  GA_MEMMODE, %d0
        RESULT_W R_2M_RETURNED, %d0
        lea     0x00200000, %a0
        bsr     sum_words
        RESULT_W R_2M_MAIN_SUM, %d0

| 1M: each CPU fills its bank, then the sub CPU swaps them.
        moveq   #CMD_TO1M, %d0
        bsr     command
        lea     0x00200000, %a0
        move.w  #0xC000, %d0
        moveq   #2, %d1
        bsr     fill_words
        moveq   #CMD_SWAP1M, %d0
        bsr     command
        RESULT_W R_1M_SUB_SUM, GA_STAT + 2
        RESULT_W R_1M_DOT0, GA_STAT + 4
        RESULT_W R_1M_DOT6, GA_STAT + 6
        lea     0x00200000, %a0
        bsr     sum_words
        RESULT_W R_1M_MAIN_SUM, %d0
        moveq   #CMD_TO2M, %d0
        bsr     command
        RESULT_W R_2M_MODE, GA_STAT + 2
        RESULT_W R_2M_WORD4, 0x00200004
        RESULT_W R_2M_WORD6, 0x00200006

| Timer, then the level-2 interrupt: one request while disabled, two enabled.
        moveq   #CMD_TIMER, %d0
        bsr     command
        RESULT_W R_TIMER, GA_STAT + 2
        moveq   #CMD_IRQ_OFF, %d0
        bsr     command
        move.b  #0x01, GA_IFL2
        moveq   #2, %d0
        bsr     wait_frames
        moveq   #CMD_IRQ_ON, %d0
        bsr     command
        move.b  #0x01, GA_IFL2
        moveq   #2, %d0
        bsr     wait_frames
        move.b  #0x01, GA_IFL2
        moveq   #2, %d0
        bsr     wait_frames
        moveq   #CMD_IRQ_REPORT, %d0
        bsr     command
        RESULT_W R_IRQ2, GA_STAT + 2

| The stopwatch over 60 frames.
        moveq   #1, %d0
        bsr     wait_frames
        move.w  GA_STOPWATCH, %d1
        moveq   #60, %d0
        bsr     wait_frames
        move.w  GA_STOPWATCH, %d0
        sub.w   %d1, %d0
        RESULT_W R_STOPWATCH, %d0

| PRG RAM protection and backup RAM (sub CPU), the RAM cartridge (main CPU).
        moveq   #CMD_MEMORY, %d0
        bsr     command
        RESULT_W R_PROTECTED, GA_STAT + 2
        RESULT_W R_UNPROTECTED, GA_STAT + 4
        RESULT_W R_BRAM_CELLS, GA_STAT + 6
        RESULT_W R_BRAM_FORMAT, GA_STAT + 8
        moveq   #0, %d0
        move.b  0x00400001, %d0
        RESULT_W R_RAMCART_SIZE, %d0
        move.b  #0x01, 0x007FFFFF               | write enable
        move.b  #0x5A, 0x00600001
        moveq   #0, %d0
        move.b  0x00600001, %d0
        RESULT_W R_RAMCART_CELL, %d0

| The graphics chip: Word RAM to the sub CPU, which draws the stamp picture
| into it and gives it back; the picture is shown on plane A. Then the PCM
| chip plays (for ever).
        move.b  #0x02, GA_MEMMODE               | DMNA: Word RAM to the sub CPU
        moveq   #CMD_GFX, %d0
        bsr     command
        move.w  GA_STAT + 2, GFX_SUM
        move.w  GA_STAT + 4, GFX_IRQ
        bsr     show_picture
        moveq   #CMD_PCM, %d0
        bsr     command

| Every test has run. Then the disc's track 2, when it has one, plays
| through the drive, for runners that keep the sound; and both CPUs stay
| busy: the sub CPU counts, the main CPU copies its count.
        RESULT_W R_DONE, #DONE
        moveq   #CMD_CDDA, %d0
        bsr     command
        move.w  GA_STAT + 2, CDDA_TRACK
        moveq   #CMD_BUSY, %d0
        bsr     command
busy:
        RESULT_W R_BUSY, GA_STAT + 14
        move.l  FRAMES, %d0
        addq.l  #1, %d0
        mulu.w  %d0, %d0
        bra.s   busy

| ---------------------------------------------------------------------------
| command: d0 = code. Sends it with the next sequence number and waits for
| the acknowledgement.
command:
        addq.w  #1, SEQUENCE
        move.w  SEQUENCE, %d1
        lsl.w   #8, %d1
        move.b  %d0, %d1
        move.w  %d1, GA_CMD
1:      cmp.w   GA_STAT, %d1
        bne.s   1b
        rts

| wait_frames: d0 = vertical interrupts to wait for.
wait_frames:
        add.l   FRAMES, %d0
1:      cmp.l   FRAMES, %d0
        bhi.s   1b
        rts

        .include "words.inc"

| show_picture: palette 1 a ramp of colours; the image's 256 cells (column
| by column, 16 high) into tiles 256-511 at VRAM 0x2000; plane A cell
| (PIC_COLUMN + x, PIC_ROW + y) = tile 256 + 16 x + y with palette 1.
        .equ    PIC_COLUMN,     20
        .equ    PIC_ROW,        4
show_picture:
        move.w  %sr, -(%sp)
        move.w  #0x2700, %sr                    | the vertical interrupt writes the VDP too
        move.l  #0xC0200000, VDP_CTRL           | CRAM 0x20: palette 1
        lea     picture_palette(%pc), %a0
        moveq   #15, %d0
1:      move.w  (%a0)+, VDP_DATA
        dbra    %d0, 1b
        move.l  #0x60000000, VDP_CTRL           | VRAM write at 0x2000
        lea     0x00200000 + PIC_IMAGE, %a0
        move.w  #PIC_SIZE * PIC_SIZE / 4 - 1, %d0
1:      move.w  (%a0)+, VDP_DATA
        dbra    %d0, 1b
        moveq   #0, %d1                         | x
2:      moveq   #0, %d2                         | y
3:      move.l  %d2, %d0
        add.l   #PIC_ROW, %d0
        lsl.l   #7, %d0                         | 128 bytes a plane row
        move.l  %d1, %d3
        add.l   #PIC_COLUMN, %d3
        add.l   %d3, %d3
        add.l   %d3, %d0
        swap    %d0
        or.l    #0x40000003, %d0                | VRAM write at 0xC000 + offset
        move.l  %d0, VDP_CTRL
        move.w  %d1, %d0
        lsl.w   #4, %d0
        add.w   %d2, %d0
        add.w   #0x2100, %d0                    | palette 1, tile 256 +
        move.w  %d0, VDP_DATA
        addq.w  #1, %d2
        cmp.w   #PIC_SIZE / 8, %d2
        bne.s   3b
        addq.w  #1, %d1
        cmp.w   #PIC_SIZE / 8, %d1
        bne.s   2b
        move.w  (%sp)+, %sr
        rts

picture_palette:
        .word   0x0000, 0x0E00, 0x0E20, 0x0E40, 0x0E60, 0x0E80, 0x0EA0, 0x0EC0
        .word   0x0EE0, 0x08E0, 0x02E0, 0x00E4, 0x00EA, 0x00CE, 0x006E, 0x000E

| ---------------------------------------------------------------------------
| The screen: 40 cells, plane A at 0xC000, tiles 1-16 the hexadecimal digits.

vdp_init:
        lea     vdp_registers(%pc), %a0
        moveq   #(vdp_registers_end - vdp_registers) / 2 - 1, %d0
1:      move.w  (%a0)+, VDP_CTRL
        dbra    %d0, 1b
        move.l  #0xC0000000, VDP_CTRL           | CRAM 0: black backdrop, colour 1 white
        move.w  #0x0000, VDP_DATA
        move.w  #0x0EEE, VDP_DATA
        rts

vdp_registers:
        .word   0x8004, 0x8164, 0x8230, 0x833C, 0x8407, 0x8578, 0x8700, 0x8AFF
        .word   0x8B00, 0x8C81, 0x8D3F, 0x8F02, 0x9001, 0x9100, 0x9200
vdp_registers_end:

| Each font row byte becomes a tile row of colour-1 pixels.
load_font:
        move.l  #0x40200000, VDP_CTRL           | VRAM 0x0020: tile 1
        lea     font(%pc), %a0
        move.w  #16 * 8 - 1, %d7
1:      move.b  (%a0)+, %d0
        moveq   #0, %d2
        moveq   #7, %d6
2:      lsl.l   #4, %d2
        lsl.b   #1, %d0
        bcc.s   3f
        addq.l  #1, %d2
3:      dbra    %d6, 2b
        move.l  %d2, VDP_DATA
        dbra    %d7, 1b
        rts

| The vertical interrupt counts frames and shows RESULT: row 2 + i holds
| i (two digits), a blank and RESULT word i (four digits), from column 2.
vertical_interrupt:
        movem.l %d0-%d3/%a0, -(%sp)
        addq.l  #1, FRAMES
        lea     RESULT, %a0
        moveq   #0, %d3
1:      move.l  %d3, %d0
        lsl.l   #7, %d0                         | 128 bytes a plane row
        add.l   #2 * 128 + 2 * 2, %d0
        swap    %d0
        or.l    #0x40000003, %d0                | VRAM write at 0xC000 + offset
        move.l  %d0, VDP_CTRL
        move.w  %d3, %d1
        lsl.w   #8, %d1
        moveq   #1, %d2
        bsr.s   put_digits
        move.w  #0, VDP_DATA
        move.w  (%a0)+, %d1
        moveq   #3, %d2
        bsr.s   put_digits
        addq.w  #1, %d3
        cmp.w   #RESULT_COUNT, %d3
        bne.s   1b
        movem.l (%sp)+, %d0-%d3/%a0
        rte

| put_digits: the top d2 + 1 digits of the word d1, as tiles.
put_digits:
        rol.w   #4, %d1
        move.w  %d1, %d0
        and.w   #15, %d0
        addq.w  #1, %d0
        move.w  %d0, VDP_DATA
        dbra    %d2, put_digits
        rts

exception:
        move.w  #0xBAD0, RESULT
        stop    #0x2700

        .balign 4
sub_program:
        .incbin "sub.bin"
        .balign 4
sub_program_end:

| The font, at a fixed place so that tests can read it from the image: one
| byte per row, bit 7 the left pixel, digits 0-9 then A-F.
        .org    0x1000
font:
        .byte   0x3C,0x66,0x6E,0x76,0x66,0x66,0x3C,0x00
        .byte   0x18,0x38,0x18,0x18,0x18,0x18,0x7E,0x00
        .byte   0x3C,0x66,0x06,0x0C,0x30,0x60,0x7E,0x00
        .byte   0x3C,0x66,0x06,0x1C,0x06,0x66,0x3C,0x00
        .byte   0x0C,0x1C,0x3C,0x6C,0x7E,0x0C,0x0C,0x00
        .byte   0x7E,0x60,0x7C,0x06,0x06,0x66,0x3C,0x00
        .byte   0x1C,0x30,0x60,0x7C,0x66,0x66,0x3C,0x00
        .byte   0x7E,0x06,0x0C,0x18,0x30,0x30,0x30,0x00
        .byte   0x3C,0x66,0x66,0x3C,0x66,0x66,0x3C,0x00
        .byte   0x3C,0x66,0x66,0x3E,0x06,0x0C,0x38,0x00
        .byte   0x18,0x3C,0x66,0x66,0x7E,0x66,0x66,0x00
        .byte   0x7C,0x66,0x66,0x7C,0x66,0x66,0x7C,0x00
        .byte   0x3C,0x66,0x60,0x60,0x60,0x66,0x3C,0x00
        .byte   0x78,0x6C,0x66,0x66,0x66,0x6C,0x78,0x00
        .byte   0x7E,0x60,0x60,0x7C,0x60,0x60,0x7E,0x00
        .byte   0x7E,0x60,0x60,0x7C,0x60,0x60,0x60,0x00
