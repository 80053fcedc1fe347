; SPDX-License-Identifier: MIT
; ISP loader for the series 3 chips (8, 16 or 32 KB flash), sent as 2048 bytes.
;
; Series 3 specifics:
;   UART     mode 1 clocked by timer 2 as baud generator (reload R6:R7)
;   watchdog left running by the boot loader; fed while waiting
;   flash    1 KB sectors: a page is one sector erase; the whole flash has its
;            own erase operation
;   IAP      key 46 B9; the CPU runs on and polls IAP_BUSY
;   write    the block is programmed first, then read back as a whole
;   end      restart through IAP_SWRST

        .module loader_series3
        .include "loader_defs.inc"

; Watchdog of the series 3 chips.
WDT_CLR         = 0xE1          ; writing WDT_FEED restarts the watchdog count
WDT_FEED        = 0x1E

IAP_KEY1        = 0x46
IAP_KEY2        = 0xB9

        .area LOADER (ABS,CODE)
        .org 0x0000

start:
        clr     ea
        mov     sp, #STACK_START
        mov     WDT_CLR, #WDT_FEED
        mov     a, r5                   ; flash size in KB -> high byte of its end
        rl      a
        rl      a
        mov     flash_top, a
        mov     scon, #0x50             ; mode 1, 8 data bits, receiver on
        mov     t2con, #0               ; stop timer 2 while loading it
        mov     rcap2h, r6
        mov     rcap2l, r7
        mov     th2, r6
        mov     tl2, r7
        mov     t2con, #0x34            ; RCLK + TCLK: timer 2 clocks the UART; TR2
        setb    ti                      ; transmitter free
        ajmp    main_loop

        .include "loader_core.inc"

uart_get:
        mov     WDT_CLR, #WDT_FEED      ; the tool may pause between frames
        jnb     ri, uart_get
        clr     ri
        mov     a, sbuf
        ret

uart_put:
        jnb     ti, uart_put
        clr     ti
        mov     sbuf, a
        ret

; Runs IAP_CMD at IAP_ADDRH:IAP_ADDRL and waits for it, feeding the
; watchdog (a whole-flash erase takes longer than its period). C set when
; the chip refused the operation.
iap_run:
        mov     IAP_CTRL, #IAP_EN
        mov     IAP_TRIG, #IAP_KEY1
        mov     IAP_TRIG, #IAP_KEY2
1$:     mov     WDT_CLR, #WDT_FEED
        mov     a, IAP_CTRL
        jb      acc.6, 1$               ; IAP_BUSY
        mov     IAP_CMD, #IAP_OP_IDLE
        mov     IAP_CTRL, #0            ; interface off between operations
        anl     a, #IAP_FAIL
        add     a, #0xFF                ; C = the fail bit was set
        ret

flash_erase_all:
        mov     IAP_ADDRH, #0
        mov     IAP_ADDRL, #0
        mov     IAP_CMD, #IAP_OP_ERASE_ALL
        acall   iap_run
        jc      flash_failed
        ret

flash_erase_page:
        mov     IAP_ADDRH, F_A1
        mov     IAP_ADDRL, #0
        mov     IAP_CMD, #IAP_OP_ERASE
        acall   iap_run
        jc      flash_failed
        ret

; Programs the bytes that are not 0xFF (the erased state), then reads the
; whole block back. A difference fails the block, and the tool then erases
; the page and writes it again.
flash_write_block:
        mov     IAP_ADDRH, F_A1
        mov     r0, #F_DATA
        mov     r7, F_A0
1$:     mov     a, @r0
        cpl     a
        jz      2$
        mov     IAP_ADDRL, r7
        mov     IAP_DATA, @r0
        mov     IAP_CMD, #IAP_OP_PROGRAM
        acall   iap_run
        jc      flash_failed
2$:     inc     r7
        inc     r0
        cjne    r0, #0, 1$              ; R0 wraps to 0 after the last data byte

        mov     r0, #F_DATA
        mov     r7, F_A0
3$:     mov     IAP_ADDRL, r7
        mov     IAP_CMD, #IAP_OP_READ
        acall   iap_run
        jc      flash_failed
        mov     a, IAP_DATA
        xrl     a, @r0
        jnz     flash_failed
        inc     r7
        inc     r0
        cjne    r0, #0, 3$
        ret

finish:
        jnb     ti, finish              ; let the last answer leave the UART
        mov     IAP_CTRL, #IAP_SWRST
        sjmp    .
