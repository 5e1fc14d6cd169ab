// WindowModule: the bytes of longdiv-window.so as built beside this program, linked into it, so
// that the program and its window always come from the same build.
#include "app/WindowModule.h"

#include "platform/displays/Display.h"

#ifdef LONGDIV_WINDOW_MODULE_FILE
// The module file, included whole by the assembler. Hidden: the program exports its own symbols
// for the module, and these are not for it.
asm(".pushsection .rodata.longdiv_window_module, \"a\"\n"
    ".balign 64\n"
    ".globl longdivWindowModule\n"
    ".hidden longdivWindowModule\n"
    "longdivWindowModule:\n"
    ".incbin \"" LONGDIV_WINDOW_MODULE_FILE
    "\"\n"
    ".globl longdivWindowModuleEnd\n"
    ".hidden longdivWindowModuleEnd\n"
    "longdivWindowModuleEnd:\n"
    ".popsection\n");

extern "C" const unsigned char longdivWindowModule[];
extern "C" const unsigned char longdivWindowModuleEnd[];

void offerCarriedWindowModule() {
    offerWindowModule(longdivWindowModule,
                      static_cast<size_t>(longdivWindowModuleEnd - longdivWindowModule));
}
#else
void offerCarriedWindowModule() {}
#endif
