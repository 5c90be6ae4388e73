/* The embedded font (Liberation Sans Bold 2.1.5, SIL OFL 1.1; see assets/), assembled into the
   program's read-only data so that no font file is read at run time. ZR_FONT_FILE is set by the build. */
    .section .rodata.zr_font, "a", %progbits
    .global zr_font_data
    .type zr_font_data, %object
    .balign 16
zr_font_data:
    .incbin ZR_FONT_FILE
zr_font_end:
    .size zr_font_data, zr_font_end - zr_font_data
    .global zr_font_size
    .type zr_font_size, %object
    .balign 8
zr_font_size:
    .quad zr_font_end - zr_font_data
    .size zr_font_size, 8
    .section .note.GNU-stack, "", %progbits
