/*
 * LED blinker for an 8051-class NR7QKM chip: walks one lit LED across port
 * P1 (LEDs active low), about four steps a second at a 12 MHz clock.
 */
#include <8051.h>

static void delay_ms(unsigned int ms)
{
    unsigned char i;
    while (ms--) {
        for (i = 0; i < 120; i++) {
            __asm nop __endasm;
        }
    }
}

void main(void)
{
    unsigned char pattern = 0x01;

    for (;;) {
        P1 = (unsigned char)~pattern;
        delay_ms(250);
        pattern = (unsigned char)(pattern << 1);
        if (pattern == 0) {
            pattern = 0x01;
        }
    }
}
