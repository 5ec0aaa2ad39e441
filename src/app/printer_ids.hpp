// Printers added to a running server by their right number. PAPPL 1.3.1
// gives a printer made without a number (Create-Printer, the `add`
// sub-command, the web page) the next one, but writes 0 into its
// printer-id attribute first, so that clients (the sub-commands among
// them) cannot find it by number until the server starts again. The
// program takes over papplPrinterCreate and gives such a printer its
// number itself: past the highest in use, and past every number it gave
// before. Checked with PAPPL 1.3.1, as the job gate is.
#pragma once

#include <string>

namespace app {

// Empty when the program's papplPrinterCreate stands before PAPPL's; else
// why not.
std::string printer_ids_missing();

}  // namespace app
