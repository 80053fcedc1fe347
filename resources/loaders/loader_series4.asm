; SPDX-License-Identifier: MIT
; ISP loader for the series 4 chips (8 KB flash), sent as 1024 bytes.
;
; Series 4 specifics:
;   UART     mode 1 clocked by the chip's own baud generator (reload R6:R7);
;            timer 1 stays free
;   flash    always 8 KB (R5 is not used); 1 KB sectors: a page is one sector
;            erase, the whole flash is its eight sectors
;   IAP      key AA 55; the CPU holds until the flash operation is done
;   write    every byte is read back right after it is programmed
;   end      no software reset: the watchdog is started at its shortest
;            period and left to expire

        .module loader_series4
        .include "loader_defs.inc"

; Baud generator and watchdog of the series 4 chips.
BRG_L           = 0x9A          ; reload value, low byte
BRG_H           = 0x9B          ; reload value, high byte
BRG_CON         = 0x9C
BRG_RUN         = 0x80          ; BRG_CON: generator runs and clocks the UART
WDT_CON         = 0xE1
WDT_START_MIN   = 0x80          ; WDT_CON: watchdog on, shortest period

IAP_KEY1        = 0xAA
IAP_KEY2        = 0x55
FLASH_TOP_S4    = 0x20          ; 8 KB
SECTOR_STEP     = 0x04          ; 1 KB sectors: the address high byte steps by 4

        .area LOADER (ABS,CODE)
        .org 0x0000

start:
        clr     ea
        mov     sp, #STACK_START
        mov     flash_top, #FLASH_TOP_S4
        mov     scon, #0x50             ; mode 1, 8 data bits, receiver on
        mov     BRG_CON, #0             ; stop the generator while loading it
        mov     BRG_H, r6
        mov     BRG_L, r7
        mov     BRG_CON, #BRG_RUN
        setb    ti                      ; transmitter free
        ajmp    main_loop

        .include "loader_core.inc"

uart_get:
        jnb     ri, uart_get
        clr     ri
        mov     a, sbuf
        ret

uart_put:
        jnb     ti, uart_put
        clr     ti
        mov     sbuf, a
        ret

; Runs IAP_CMD at IAP_ADDRH:IAP_ADDRL. C set when the chip refused it.
iap_run:
        mov     IAP_CTRL, #IAP_EN
        mov     IAP_TRIG, #IAP_KEY1
        mov     IAP_TRIG, #IAP_KEY2
        nop                             ; the CPU resumes here when the flash is done
        mov     a, IAP_CTRL
        mov     IAP_CMD, #IAP_OP_IDLE
        mov     IAP_CTRL, #0            ; interface off between operations
        anl     a, #IAP_FAIL
        add     a, #0xFF                ; C = the fail bit was set
        ret

; Erases the sector at R6:00.
erase_sector:
        mov     IAP_ADDRH, r6
        mov     IAP_ADDRL, #0
        mov     IAP_CMD, #IAP_OP_ERASE
        ajmp    iap_run

flash_erase_all:
        mov     r6, #0
1$:     acall   erase_sector
        jc      flash_failed
        mov     a, r6
        add     a, #SECTOR_STEP
        mov     r6, a
        cjne    a, #FLASH_TOP_S4, 1$
        ret

flash_erase_page:
        mov     r6, F_A1
        acall   erase_sector
        jc      flash_failed
        ret

; Programs the block byte by byte, skipping 0xFF (the erased state), and
; reads each byte back. A wrong byte fails the block, and the tool then
; erases the page and writes it again.
flash_write_block:
        mov     r0, #F_DATA
        mov     IAP_ADDRH, F_A1
        mov     r7, F_A0
1$:     mov     IAP_ADDRL, r7
        mov     a, @r0
        cpl     a
        jz      2$
        mov     IAP_DATA, @r0
        mov     IAP_CMD, #IAP_OP_PROGRAM
        acall   iap_run
        jc      flash_failed
2$:     mov     IAP_CMD, #IAP_OP_READ
        acall   iap_run
        jc      flash_failed
        mov     a, IAP_DATA
        xrl     a, @r0
        jnz     flash_failed
        inc     r7
        inc     r0
        cjne    r0, #0, 1$              ; R0 wraps to 0 after the last data byte
        ret

finish:
        jnb     ti, finish              ; let the last answer leave the UART
        mov     WDT_CON, #WDT_START_MIN
        sjmp    .                       ; the watchdog reset restarts from flash
