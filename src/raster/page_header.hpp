// A raster page's header turned into a page request, the same for both
// raster fronts: which printer, sheet and box, resolution and size it gives,
// and what its fields mean, for a page of our own PPDs (their
// setpagedevice code) and for a PWG page (PWG 5102.4's fields). Each front
// passes only what is its own choice (PageChoices).
#pragma once

#include <cups/raster.h>

#include <optional>

#include "pcl/page_request.hpp"
#include "pcl/print_job.hpp"
#include "pcl/printer_profile.hpp"

namespace raster {

// What a front chooses for a page beyond the header's sizes.
struct PageChoices {
    const pcl::PrinterProfile* printer = nullptr;
    pcl::PrintQuality quality = pcl::PrintQuality::normal;
    pcl::RenderAlgorithm render = pcl::RenderAlgorithm::printer_default;
    bool dark = false;
    const pcl::MediaChoice* tray = nullptr;  // none: the printer's own
    const pcl::MediaChoice* media_type = nullptr;
    pcl::Sides sides = pcl::Sides::one_sided;
    bool resolution_asked = false;  // the job named its resolution
};

// Whether the page is a PWG raster page (libcups marks its MediaClass
// "PwgRaster"): its cupsInteger fields then mean what PWG gives them.
bool is_pwg_page(const cups_page_header2_t& header);

// The printer a CUPS queue's page is for: our PaintJet XL PPD marks its
// pages (cupsInteger[0] 1); any other page, a PWG page too, is for a PCL 5c
// printer.
const pcl::PrinterProfile& printer_in_header(const cups_page_header2_t& header);

// The choices a CUPS queue's page carries in its header, for `printer`:
// our PPDs' print quality, render algorithm, dark image, tray (by its PCL
// code), media type (by its PPD name) and sides; a PWG page's print
// quality, media source, media type and sides (render and dark are not
// PWG's: the printer's own).
PageChoices choices_in_header(const cups_page_header2_t& header, const pcl::PrinterProfile& printer,
                              bool resolution_asked);

// The sheet the page's raster covers: its header's box on its sheet; a PWG
// or Apple raster page, whose box is left empty, covers its whole sheet.
// None for another page whose box is empty: its raster starts at the
// printer's cursor.
std::optional<pcl::Sheet> sheet_of(const cups_page_header2_t& header);

// Page `number`'s request: the header's resolution and sheet, the front's
// choices.
pcl::PageRequest request_of(const cups_page_header2_t& header, int number, const PageChoices& choices);

// The page's size in pixels, samples of 8 bits.
inline pcl::PageSize size_of(const cups_page_header2_t& header) { return {header.cupsWidth, header.cupsHeight, 255}; }

// Starts page `number` of `job` from its header, refusing first a page in a
// form the job cannot carry (check_format), then one the printer cannot
// take (pcl::check_page), before anything of it is held.
void start_page(pcl::PrintJob& job, const cups_page_header2_t& header, int number, const PageChoices& choices);

}  // namespace raster
