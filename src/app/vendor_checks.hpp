// The vendor options' values checked before PAPPL keeps them. PAPPL 1.3.1
// keeps any value of render-algorithm and dark-image a client sends, as a
// job's attribute or a printer's default (a string that is no keyword
// then breaks every Get-Jobs answer that holds it). The program takes over
// PAPPL's dispatcher of printer operations, which refuses a job whose
// vendor option has a value of no list (client-error-attributes-or-values-
// not-supported, saying which values it takes), and papplPrinterSetDriverDefaults,
// which refuses such a default from IPP and from the printer's web page
// alike. Checked with PAPPL 1.3.1, as the job gate is.
#pragma once

#include <string>

namespace app {

// Empty when the program's checks stand before PAPPL's functions; else why
// not.
std::string vendor_checks_missing();

}  // namespace app
