// The languages of the printer's strings, said once. PAPPL 1.3.1 adds
// printer-strings-languages-supported to the printer's own attributes on
// every Get-Printer-Attributes, once a strings file (the vendor options'
// labels) is there: the printer's answers then repeat it, more each time.
// ippAddStrings is taken over by its name: an attribute of that name is
// added to a message once, and left as it is after.
//
// PAPPL 1.4.6 mended it.
#pragma once

#include <cups/ipp.h>

namespace app {

// ippAddStrings, taken over.
ipp_attribute_t* add_strings(ipp_t* ipp, ipp_tag_t group, ipp_tag_t value_tag, const char* name, int num_values,
                             const char* language, const char* const* values, decltype(&ippAddStrings) next);

}  // namespace app
