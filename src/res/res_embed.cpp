// Embeds the compiled resources (Vornak.res) for the Linux build.
#include "resfile.h"

#ifndef VORNAK_RES_PATH
#error "VORNAK_RES_PATH must name the compiled .res file"
#endif

// The symbols are defined in assembly so that the bytes are taken verbatim
// from the file at build time; the size is computed by the assembler.
__asm__(
    "  .pushsection .rodata.vornak_res, \"a\"\n"
    "  .balign 16\n"
    "  .globl g_vornakRes\n"
    "  .type g_vornakRes, @object\n"
    "g_vornakRes:\n"
    "  .incbin \"" VORNAK_RES_PATH "\"\n"
    "g_vornakResEnd:\n"
    "  .size g_vornakRes, g_vornakResEnd - g_vornakRes\n"
    "  .balign 4\n"
    "  .globl g_vornakResSize\n"
    "  .type g_vornakResSize, @object\n"
    "g_vornakResSize:\n"
    "  .long g_vornakResEnd - g_vornakRes\n"
    "  .size g_vornakResSize, 4\n"
    "  .popsection\n");
