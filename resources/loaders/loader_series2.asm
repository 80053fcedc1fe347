; SPDX-License-Identifier: MIT
; ISP loader for the series 2 chips (8, 16 or 32 KB flash), sent as 2048 bytes.
;
; Series 2 specifics:
;   UART     mode 1 on timer 1 in 8-bit auto-reload (reload value in R7)
;   flash    512-byte sectors: a 1 KB page is two sector erases, and the whole
;            flash is erased sector by sector up to its size
;   IAP      key 5A A5; the CPU holds until the flash operation is done
;   write    every byte is read back right after it is programmed
;   end      restart through IAP_SWRST

        .module loader_series2
        .include "loader_defs.inc"

IAP_KEY1        = 0x5A
IAP_KEY2        = 0xA5
SECTOR_STEP     = 0x02          ; 512-byte sectors: the address high byte steps by 2

        .area LOADER (ABS,CODE)
        .org 0x0000

start:
        clr     ea
        mov     sp, #STACK_START
        mov     a, r5                   ; flash size in KB -> high byte of its end
        rl      a
        rl      a
        mov     flash_top, a
        mov     scon, #0x50             ; mode 1, 8 data bits, receiver on
        anl     tmod, #0x0F
        orl     tmod, #0x20             ; timer 1 mode 2, keeping what timer 0 had
        mov     th1, r7
        mov     tl1, r7
        setb    tr1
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
        nop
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
        cjne    a, flash_top, 1$
        ret

flash_erase_page:
        mov     r6, F_A1
        acall   erase_sector
        jc      flash_failed
        inc     r6
        inc     r6
        acall   erase_sector
        jc      flash_failed
        ret

; Programs the block byte by byte; a byte of 0xFF is already in place after
; the erase and is only read back. A byte that reads back wrong fails the
; block, and the tool then erases the page and writes it again.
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
        mov     IAP_CTRL, #IAP_SWRST
        sjmp    .
