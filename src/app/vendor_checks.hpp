// The vendor options' values checked before PAPPL keeps them. PAPPL (1.3.1
// to 1.4.11) keeps any value of render-algorithm and dark-image a client sends, as a
// job's attribute or a printer's default (a string that is no keyword
// then breaks every Get-Jobs answer that holds it). The program takes over
// PAPPL's dispatcher of printer operations, which refuses a job whose
// vendor option has a value of no list (client-error-attributes-or-values-
// not-supported, saying which values it takes), and papplPrinterSetDriverDefaults,
// which refuses such a default from IPP and from the printer's web page
// alike. The dispatcher also refuses a printer's administration in words
// to a client who may not (administration.hpp).
#pragma once

#include <pappl/pappl.h>

namespace app {

// _papplPrinterProcessIPP, taken over: a printer operation.
void process_printer_request(pappl_client_t* client, void (*next)(pappl_client_t*));

// papplPrinterSetDriverDefaults, taken over: false (PAPPL's refusal) for a
// vendor option's value the printer does not take.
bool set_driver_defaults(pappl_printer_t* printer, pappl_pr_driver_data_t* data, int num_vendor,
                         cups_option_t* vendor, decltype(&papplPrinterSetDriverDefaults) next);

}  // namespace app
