// A job's print options as PAPPL makes them, with images turned to fit
// their paper. PAPPL 1.3.1 turns an image (JPEG, PNG) to fit only when the
// job's orientation is "none"; IPP Everywhere's tests ask the printer's
// default to be one of the four orientations, so the printer says
// portrait, and PAPPL then prints a landscape photograph upright and
// small. The program takes over papplJobCreatePrintOptions: a job that
// asks no orientation of a printer whose default is portrait is turned as
// its content fits, as CUPS turns it. (PDF pages are turned by Ghostscript,
// which fits each page to its sheet.) Checked with PAPPL 1.3.1, as the job
// gate is.
#pragma once

#include <string>

namespace app {

// Empty when the program's papplJobCreatePrintOptions stands before
// PAPPL's; else why not.
std::string print_options_missing();

}  // namespace app
