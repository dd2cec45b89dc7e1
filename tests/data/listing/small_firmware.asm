; The small firmware of the whole-listing test (tests/listing/whole_listing_test.cpp),
; run with the annotation file "entry=0x0100, bank=3". Every byte not placed
; here is erased flash, $ff.
;
; What the listing shows: the dump of $0000-$00ff; the entry's block (bank
; line 3) and its five lines; the block at $010a (bank line 0), the extra
; input variable line of $010a-$010b and the routine's four lines from +1;
; the block at $0112, the dump of $0112-$afff (image positions), the five
; loop lines in bank 3 numbered on from +1 after that block; the block at
; position $b007 (in the window: no bank line) and the dump of the rest of
; the image, whose last line holds the nine bytes from position $1fff7
; (a1ff7).

; ---- fixed low area ----
        .bank 0
        .org $0100
entry:                          ; the entry point, with bank 3
        LDI R0,#$05
        JSR countdown           ; into bank 3: position $b000
        JSR read_variable
        T0X R1                  ; R0 is still known after the calls
        RTS                     ; a function starts at $010a

variable:                       ; a two-byte variable in front of the
        .word $1234             ; routine at $010c, which holds its pointer

read_variable:
        LDI R2,#<variable
        LDI R3,#>variable
        LDX R2                  ; reads the variable
        RTS                     ; a function starts at $0112

        .ascii "ostrak test data"       ; data
        .byte $00, $01, $7f, $80

; ---- bank 3 ----
        .bank 3
        .org $2000              ; image position $b000
countdown:
        LDI R3,#$03
loop:   DEC R3                  ; the loop head
        TX0 R3
        BNZ loop                ; backward branch to the loop head
        RTS                     ; a function starts at $2007, position $b007
