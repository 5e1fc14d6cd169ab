// WindowModule: the window display's module, carried inside the program.
//
//   offerCarriedWindowModule()  at start: hands the module's bytes to the display chooser, which
//                               loads them when no module file is found (a copy of the program)
#pragma once

// Offers the module built with this program; nothing where the window is not built.
void offerCarriedWindowModule();
