// A job's print options, laid out at the printer's default resolution
// unless the job asks one, and with images turned to fit their paper.
// PAPPL (1.3.1 to 1.4.11) gives a job that asks no resolution one by its
// print quality (draft the lowest, high the highest), ignoring the
// printer's printer-resolution-default; every document is laid out at the
// one resolution pcl::document_resolution gives, and what a quality means
// is the page path's, the same for every document. PAPPL turns an image
// (JPEG, PNG) to fit only when the job's orientation is "none"; IPP
// Everywhere's tests ask the printer's default to be one of the four
// orientations, so the printer says portrait, and PAPPL then prints a
// landscape photograph upright and small: a job that asks no orientation
// of a printer whose default is portrait is turned as its content fits, as
// CUPS turns it. (PDF pages are turned by Ghostscript, which fits each page
// to its sheet.) The program's own document filters lay their options out
// so themselves; PAPPL's JPEG filter gets them so through
// papplJobCreatePrintOptions, taken over.
#pragma once

#include <pappl/pappl.h>

namespace app {

// Lays PAPPL's options of `job` out as above.
void lay_out(pappl_job_t* job, pappl_pr_options_t& options);

// papplJobCreatePrintOptions, taken over: PAPPL's options, laid out at the
// document resolution unless the job asks one, an image turned to fit.
pappl_pr_options_t* create_print_options(pappl_job_t* job, unsigned num_pages, bool color,
                                         decltype(&papplJobCreatePrintOptions) next);

}  // namespace app
