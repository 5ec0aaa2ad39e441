// The languages of the printer's strings, said once. PAPPL 1.3.1 adds
// printer-strings-languages-supported to the printer's own attributes on
// every Get-Printer-Attributes, once a strings file (the vendor options'
// labels) is there: the printer's answers then repeat it, more each time.
// ippAddStrings is taken over by its name: an attribute of that name is
// added to a message once, and left as it is after.
//
// Checked with PAPPL 1.3.1 (Debian 12).
#pragma once

#include <string>

namespace app {

// Empty when the takeover stands; else why not.
std::string strings_languages_missing();

}  // namespace app
