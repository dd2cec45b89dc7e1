; THERMO-8: firmware of a small thermostat controller on the V8 microRISC.
; Version 1.5: regulate switches the heater on below the setpoint again,
; bank 3 drops a received command that filled rx_buffer (rx_guard), and the
; product text names both years.
;
; Memory map
;   $0000-$0fff  fixed low area: vectors, start-up, shared routines
;   $1000-$3fff  bank window; every bank starts with its task vector at $1000
;                bank 0  control: sensor and heater
;                bank 1  logger
;                bank 2  display
;                bank 3  serial commands, and the interrupt's helpers
;   $e000-$efff  RAM
;   $f000-$f0ff  I/O registers
;
; The main loop maps the banks one after another through run_bank_task and
; enters each bank's task. Interrupts run with bank 3 mapped. Each bank ends
; with its number and name.
;
; Assemble with: v8asm demo.asm -o FIRMWARE.BIN

; ---- I/O registers ----
BANK_SELECT  = $f000            ; write: the bank mapped at $1000-$3fff
WATCHDOG     = $f008            ; write $a5, then $5a
UART_STATUS  = $f010            ; bit 0: byte received, bit 1: transmitter empty
UART_DATA    = $f011
TIMER_FLAGS  = $f020            ; bit 7: a tick has elapsed; write 1 to clear
SENSOR_DATA  = $f030            ; temperature converter, one sample per read
HEATER_PORT  = $f040            ; bit 0: heater on
DISPLAY_DATA = $f050            ; one character per write

; ---- RAM ----
RAM_START    = $e000
uptime       = $e000            ; 4 bytes, ticks since reset, low byte first
boot_magic   = $e004            ; 4 bytes, $c0de5eed once the start-up is done
temperature  = $e008            ; degrees Celsius
setpoint     = $e009            ; degrees Celsius
rx_count     = $e00a            ; bytes in rx_buffer
log_index    = $e00b            ; next free byte of log_buffer
rx_buffer    = $e010            ; 16 bytes
RAM_CLEARED  = $40              ; bytes cleared at start-up
log_buffer   = $e100            ; 256 bytes, a ring of 4-byte records

BANK_COUNT   = 4
BANK_TASK    = $1000            ; task vector of the mapped bank
DEFAULT_SETPOINT = 20

; =====================================================================
; Fixed low area
; =====================================================================
        .bank 0
        .org $0000
reset_vector:
        JMP reset
irq_vector:
        JMP irq_handler

; Start-up: clears the RAM, marks it valid and runs the bank tasks forever.
reset:
        RSP
        CLR R0
        STA R0,BANK_SELECT
        LDI R2,#<RAM_START
        LDI R3,#>RAM_START
        LDI R4,#RAM_CLEARED
        JSR clear_memory
        LDI R0,#$ed
        LDI R1,#$5e
        LDI R2,#$de
        LDI R3,#$c0
        STA R0,boot_magic
        STA R1,boot_magic+1
        STA R2,boot_magic+2
        STA R3,boot_magic+3
        LDI R0,#DEFAULT_SETPOINT
        STA R0,setpoint
main_loop:
        CLR R0
        T0X R6                  ; R6: the bank to run next
next_bank:
        TX0 R6
        JSR run_bank_task
        INC R6
        LDI R0,#BANK_COUNT
        CMP R6
        BNZ next_bank
        JSR kick_watchdog
        JMP main_loop

; Maps bank R0 and enters its task; the task returns to our caller.
run_bank_task:
        STA R0,BANK_SELECT
        JMP BANK_TASK

; Fills R4 bytes from (R3:R2) on with zero.
clear_memory:
        CLR R0
clear_next:
        STX R2
        INC R2
        BNZ clear_same_page
        INC R3
clear_same_page:
        DEC R4
        BNZ clear_next
        RTS

kick_watchdog:
        LDI R0,#$a5
        STA R0,WATCHDOG
        LDI R0,#$5a
        STA R0,WATCHDOG
        ; The RTS ($b9) that ends this routine reads back as $bd from the
        ; chip this image was dumped from; FIRMWARE.COMMENTS patches it.
        .byte $bd

; Writes the zero-terminated text at (R3:R2) to the display.
put_string:
        LDX R2
        OR  R0
        BRZ put_done
        STA R0,DISPLAY_DATA
        INC R2
        BNZ put_string
        INC R3
        JMP put_string
put_done:
        RTS

; Waits about R1 * 256 cycles.
delay:
        CLR R0
delay_inner:
        DEC R0
        BNZ delay_inner
        DEC R1
        BNZ delay
        RTS

; Interrupt: stores a received byte and counts the timer ticks. It works in
; the alternate register set, so nothing needs saving.
irq_handler:
        INT 0
        CLR R0
        T0X R7                  ; R7: nothing handled yet
        LDA R0,UART_STATUS
        BTT 0
        BRZ irq_no_byte
        JSR uart_receive
        INC R7
irq_no_byte:
        LDA R0,TIMER_FLAGS
        BTT 7
        BRZ irq_done
        LDI R0,#$80
        STA R0,TIMER_FLAGS
        LDI R2,#<uptime
        LDI R3,#>uptime
        LDI R4,#4
irq_tick:
        LDX R2
        INC R0
        STX R2
        BNZ irq_done            ; no carry into the next byte
        INC R2
        DEC R4
        BNZ irq_tick
irq_done:
        RTI

version:
        .byte 1, 5              ; firmware version 1.5
product_id:
        .asciz "THERMO-8 (C) 1998, 1999"

; =====================================================================
; Bank 0: control
; =====================================================================
        .bank 0
        .org BANK_TASK
        JMP control_task

control_task:
        JSR read_sensor
        JSR regulate
        RTS

; Reads four samples and turns their average into degrees.
read_sensor:
        CLR R0
        T0X R5                  ; R5: sum of the samples / 4
        LDI R4,#4
sample_next:
        LDA R0,SENSOR_DATA
        ROR R0
        ROR R0
        ADD R5
        T0X R5
        DEC R4
        BNZ sample_next
        TX0 R5
        ROR R0
        ROR R0
        ROR R0
        ROR R0
        T0X R2                  ; the table is page aligned
        LDI R3,#>calibration
        LDX R2
        STA R0,temperature
        RTS

; Heater on below the setpoint, off otherwise.
regulate:
        LDA R0,setpoint
        T0X R1
        LDA R0,temperature
        CMP R1
        BNC heater_on           ; 1.5: carry clear, below the setpoint (1.4 had BRC)
        CLR R0
        STA R0,HEATER_PORT
        RTS
heater_on:
        LDI R0,#$01
        STA R0,HEATER_PORT
        RTS

bank_name_0:
        .byte 0
        .asciz "CONTROL"

        .org $1100
; Degrees Celsius for the sixteen steps of the converter.
calibration:
        .byte 0, 3, 6, 9, 12, 15, 17, 19, 21, 23, 25, 28, 31, 35, 40, 50

; =====================================================================
; Bank 1: logger
; =====================================================================
        .bank 1
        .org BANK_TASK
        JMP log_task

; Every 256 ticks, appends a record to the log.
log_task:
        LDA R0,uptime
        OR  R0
        BNZ log_not_due
        JSR log_record
        JSR kick_watchdog
log_not_due:
        RTS

; Appends temperature, setpoint and the middle bytes of the uptime.
log_record:
        LDA R0,log_index
        T0X R2
        LDI R3,#>log_buffer
        LDA R0,temperature
        STO R2,$00
        LDA R0,setpoint
        STO R2,$01
        LDA R0,uptime+1
        STO R2,$02
        LDA R0,uptime+2
        STO R2,$03
        TX0 R2
        LDI R1,#4
        ADD R1
        STA R0,log_index
        RTS

bank_name_1:
        .byte 1
        .asciz "LOGGER"

; =====================================================================
; Bank 2: display
; =====================================================================
        .bank 2
        .org BANK_TASK
        JMP display_task

; Shows the banner and the temperature by turns, eight ticks each.
display_task:
        LDA R0,uptime
        BTT 3
        BRZ show_temperature
        JSR show_banner
        RTS
show_temperature:
        LDI R2,#<temperature_label
        LDI R3,#>temperature_label
        JSR put_string
        LDA R0,temperature
        JSR put_decimal
        RTS

; Writes R0 (0 to 99) as two digits.
put_decimal:
        LDI R1,#'0'
        LDI R2,#10
tens:
        CMP R2
        BRC units
        SBC R2
        INC R1
        JMP tens
units:
        T0X R3
        TX0 R1
        STA R0,DISPLAY_DATA
        TX0 R3
        LDI R1,#'0'
        ADD R1
        STA R0,DISPLAY_DATA
        RTS

; The text show_banner writes; kept in front of it so that it can be
; changed without touching the code.
banner_pointer:
        .word banner_text
show_banner:
        LDA R0,banner_pointer
        T0X R2
        LDA R0,banner_pointer+1
        T0X R3
        JSR put_string
        RTS

banner_text:
        .asciz "THERMO-8 READY"
temperature_label:
        .asciz "TEMP "
bank_name_2:
        .byte 2
        .asciz "DISPLAY"

; =====================================================================
; Bank 3: serial commands
; =====================================================================
        .bank 3
        .org BANK_TASK
        JMP rx_guard

; New in 1.5: a command that filled rx_buffer is dropped before it runs, so
; that uart_receive starts over at the buffer's first byte.
rx_guard:
        LDA R0,rx_count
        LDI R1,#16
        CMP R1
        BNC rx_guard_done       ; fewer than 16 bytes
        CLR R0
        STA R0,rx_count
rx_guard_done:
        JMP command_task

; Runs a received command: T sends the temperature, S<n> sets the
; setpoint, U sends the uptime; anything else is answered with '?'.
command_task:
        LDA R0,rx_count
        OR  R0
        BRZ no_command
        LDA R0,rx_buffer
        JSR dispatch_command
        CLR R0
        STA R0,rx_count
no_command:
        RTS

dispatch_command:
        LDI R1,#'T'
        CMP R1
        BRZ send_temperature
        LDI R1,#'S'
        CMP R1
        BRZ set_setpoint
        LDI R1,#'U'
        CMP R1
        BRZ send_uptime
        JMP answer_unknown
send_temperature:
        LDA R0,temperature
        JSR uart_send
        RTS
set_setpoint:
        LDA R0,rx_buffer+1
        STA R0,setpoint
        RTS
send_uptime:
        LDI R2,#<uptime
        LDI R3,#>uptime
        LDI R4,#4
send_next:
        LDX R2
        JSR uart_send
        INC R2
        DEC R4
        BNZ send_next
        RTS

answer_unknown:
        LDI R0,#'?'
        JSR uart_send
        RTS

; Sends R0 once the transmitter is empty.
uart_send:
        PSH R0
wait_empty:
        LDI R1,#1
        JSR delay
        LDA R0,UART_STATUS
        BTT 1
        BRZ wait_empty
        POP R0
        STA R0,UART_DATA
        RTS

; From the interrupt: appends the received byte to rx_buffer.
uart_receive:
        LDA R0,UART_DATA
        T0X R5
        LDA R0,rx_count
        LDI R1,#<rx_buffer
        ADD R1
        T0X R2
        LDI R3,#>rx_buffer
        TX0 R5
        STX R2
        LDA R0,rx_count
        INC R0
        STA R0,rx_count
        RTS

bank_name_3:
        .byte 3
        .asciz "COMMS"
