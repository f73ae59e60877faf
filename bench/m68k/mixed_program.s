| A frame of game-like work: move 64 objects by their velocities, bounce
| them off the screen edges, write a sprite table, then a subroutine that
| mixes a table of longs; repeated forever. Its words are mixed_program in
| m68k_bench.cpp, built with:
|   m68k-linux-gnu-as -m68000 -o mix.o mixed_program.s
|   m68k-linux-gnu-ld -Ttext=0x1000 -o mix.elf mix.o
|   m68k-linux-gnu-objcopy -O binary mix.elf mix.bin
        .text
        .globl _start
_start:
frame:
        lea     0x4000.w,%a0            | objects: x, y, vx, vy words
        lea     0x5000.w,%a1            | sprite table: y, link, tile, x
        lea     0x7000.w,%a2            | tile numbers by object
        moveq   #63,%d7
        moveq   #0,%d6                  | checksum
        moveq   #1,%d5                  | sprite link
obj:
        movem.w (%a0),%d0-%d3
        add.w   %d2,%d0
        cmp.w   #320,%d0
        bls.s   xok
        neg.w   %d2
        add.w   %d2,%d0
        add.w   %d2,%d0
xok:
        add.w   %d3,%d1
        cmp.w   #224,%d1
        bls.s   yok
        neg.w   %d3
        add.w   %d3,%d1
        add.w   %d3,%d1
yok:
        move.w  %d0,(%a0)+
        move.w  %d1,(%a0)+
        move.w  %d2,(%a0)+
        move.w  %d3,(%a0)+
        move.w  %d1,%d4
        add.w   #128,%d4
        move.w  %d4,(%a1)+
        move.w  %d5,(%a1)+
        addq.w  #1,%d5
        move.b  0(%a2,%d7.w),%d4
        lsl.w   #2,%d4
        or.w    #0x8000,%d4
        move.w  %d4,(%a1)+
        move.w  %d0,%d4
        add.w   #128,%d4
        move.w  %d4,(%a1)+
        add.w   %d0,%d6
        eor.w   %d1,%d6
        tst.w   %d2
        bpl.s   right
        addq.w  #1,%d6
right:
        dbf     %d7,obj
        clr.w   -6(%a1)                 | end the sprite link list
        move.w  %d6,0x3ffe.w
        bsr.s   mix
        bra     frame

mix:
        movem.l %d0-%d3/%a0-%a1,-(%sp)
        lea     0x6000.w,%a1
        moveq   #15,%d0
mixloop:
        move.l  (%a1),%d1
        move.l  %d1,%d2
        lsl.l   #3,%d1
        swap    %d2
        add.l   %d2,%d1
        add.l   %d6,%d1
        move.l  %d1,(%a1)+
        cmp.l   #0x40000000,%d1
        scs     %d3
        and.b   #1,%d3
        ext.w   %d3
        sub.w   %d3,%d6
        dbf     %d0,mixloop
        movem.l (%sp)+,%d0-%d3/%a0-%a1
        rts
