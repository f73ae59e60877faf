; A mixed Z80 workload for the interpreter benchmark, run from Z80 RAM: a
; table fill with ALU operations, a block copy, a bubble sort (loads,
; compares, relative jumps, DJNZ) that the program checks itself (HALT when
; wrong), a CRC-16 (shifts, rotates, XOR), an indexed checksum, a little
; stack and exchange traffic, and again from the start.

data:   equ 0x1000
copy:   equ 0x1100
result: equ 0x1200

        org 0
start:  ld sp, 0x1f00
main:   ld hl, data             ; pseudo-random bytes
        ld b, 64
        ld a, 0x5a
fill:   ld (hl), a
        rlca
        xor 0x1d
        add a, b
        inc hl
        djnz fill

        ld hl, data             ; block copy
        ld de, copy
        ld bc, 64
        ldir

        call sort
        ld hl, copy             ; the program checks its sort: HALT if wrong
        ld b, 63
check:  ld a, (hl)
        inc hl
        cp (hl)
        jr c, ordered
        jr nz, fail
ordered: djnz check

        call crc16
        ld (result), hl

        ld ix, copy             ; indexed checksum
        ld iy, result
        ld b, 32
        ld hl, 0
sum:    ld e, (ix+0)
        ld d, (ix+1)
        add hl, de
        bit 0, e
        jr z, even
        srl h
        rr l
even:   inc ix
        inc ix
        djnz sum
        ld (iy+2), l
        ld (iy+3), h

        push hl                 ; stack and exchange traffic
        exx
        pop hl
        ex de, hl
        exx
        ex af, af'
        jp main

fail:   halt

; Bubble sort of the 64 bytes at copy.
sort:   ld c, 63
outer:  ld hl, copy
        ld b, c
inner:  ld a, (hl)
        inc hl
        cp (hl)
        jr c, next
        jr z, next
        ld d, (hl)
        ld (hl), a
        dec hl
        ld (hl), d
        inc hl
next:   djnz inner
        dec c
        jr nz, outer
        ret

; CRC-16 (polynomial 0x1021) of the 64 bytes at data, into HL.
crc16:  ld hl, 0xffff
        ld de, data
        ld c, 64
octet:  ld a, (de)
        inc de
        xor h
        ld h, a
        ld b, 8
shift:  add hl, hl
        jr nc, nopoly
        ld a, h
        xor 0x10
        ld h, a
        ld a, l
        xor 0x21
        ld l, a
nopoly: djnz shift
        dec c
        jr nz, octet
        ret
