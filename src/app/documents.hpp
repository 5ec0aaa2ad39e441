// The documents the printer application prints besides the rasters PAPPL
// streams to the page path (PWG and Apple raster, JPEG, PNG): PPM, PGM and
// PBM images through our own reader, each image a page at the job's
// resolution, pixel for pixel, from the corner of the printable area; PDF
// through Ghostscript, which renders each page's whole sheet as a PPM image
// at the job's resolution; and jobs already in PCL, passed to the printer as
// they are.
#pragma once

#include <pappl/pappl.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The MIME types of the PPM family, as IPP clients name them.
inline constexpr const char* kPnmTypes[] = {"image/x-portable-anymap", "image/x-portable-pixmap",
                                            "image/x-portable-graymap", "image/x-portable-bitmap"};
inline constexpr const char* kPdfType = "application/pdf";
// PCL as IANA registers it (and CUPS and ipptool send it), and as some
// clients write it.
inline constexpr const char* kPclType = "application/vnd.hp-PCL";
inline constexpr const char* kPclTypeLowerCase = "application/vnd.hp-pcl";

// PAPPL's typing of a document sent as application/octet-stream, from its
// first bytes, for the types PAPPL does not know itself: the PPM family by
// its magic number, PCL by its reset or its universal exit language; null
// for another.
const char* type_of_document(const unsigned char* header, std::size_t size, void* context);

// The type of a document from its first bytes, for the types the printers
// take (PDF, JPEG, PNG, PWG and Apple raster, and those type_of_document
// knows); null for another.
const char* document_type(const unsigned char* header, std::size_t size);

// PAPPL's filters: a job's document printed on its printer's device. A
// PDF's `limits` are Ghostscript's (a RenderLimits, renderer.hpp).
bool print_pnm(pappl_job_t* job, pappl_device_t* device, void* context);
bool print_pdf(pappl_job_t* job, pappl_device_t* device, void* limits);
// PCL of the type written in lower case, sent as send_pcl_file sends it.
bool print_pcl(pappl_job_t* job, pappl_device_t* device, void* context);
// PAPPL's callback for a document in the printer's own language: the PCL
// goes to the device as it is; cut short by a cancel, it ends with a reset
// (and, on a printer that takes PJL, the universal exit language) so that
// the printer is left as it was.
bool send_pcl_file(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

// A job PAPPL will not print says why before PAPPL aborts it without a
// word: a document of a type the printers do not take (one PAPPL guessed),
// a JPEG image larger than the server's image limits.
void say_why_it_cannot_print(pappl_job_t* job);

// Ghostscript's command line that renders the pages `first` to `last` (0:
// to the end) of `file` into PPM images (PGM when `grey`) of whole sheets of
// `width_pt` x `length_pt` points at `x_dpi` x `y_dpi`, on standard output;
// its messages on standard error, its progress among them ("Processing
// pages 1 through 17.", "Page 3").
std::vector<std::string> ghostscript_command(const std::string& file, unsigned width_pt, unsigned length_pt,
                                             unsigned x_dpi, unsigned y_dpi, bool grey, int first, int last);

// The number of pages Ghostscript says it renders, in the first of its
// messages; none before it says so.
std::optional<int> pages_announced(std::string_view messages);

// Ghostscript's last words in the end of its messages: the last line that
// is not its banner or its progress; empty when there is none.
std::string last_words(std::string_view messages);

}  // namespace app
