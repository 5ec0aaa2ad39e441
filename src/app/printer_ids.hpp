// Printers added to a running server by their right number. PAPPL 1.3.1
// gives a printer made without a number (Create-Printer, the `add`
// sub-command, the web page) the next one, but writes 0 into its
// printer-id attribute first, so that clients (the sub-commands among
// them) cannot find it by number until the server starts again; two made
// at once can take one number, and a new one the number of one deleted.
// PAPPL 1.4.3 mended it. Where it is applied (takeovers.def), the program
// gives such a printer its number itself: past the highest in use, and past
// every number it gave before.
#pragma once

#include <pappl/pappl.h>

namespace app {

// papplPrinterCreate, taken over: a printer made without a number gets the
// program's.
pappl_printer_t* create_printer(pappl_system_t* system, int printer_id, const char* printer_name,
                                const char* driver_name, const char* device_id, const char* device_uri,
                                decltype(&papplPrinterCreate) next);

}  // namespace app
