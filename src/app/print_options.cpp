/*
 * Rewrites the options PAPPL has made for a job, in place, so that later steps see one resolution
 * and page sizes that agree with it. create_print_options takes the options from `next` and passes
 * them to lay_out, which reads the printer's driver data once, has the resolution and header
 * redone from it, and then settles the orientation.
 */
#include "app/print_options.hpp"

#include <pappl/pappl.h>

#include "pcl/page_request.hpp"
#include "pcl/printer_profile.hpp"

namespace {

// A job that asks no resolution is laid out at the printer's default,
// whatever its format and quality (PAPPL gives it one by its print
// quality): the header's sizes made again at it, as PAPPL makes them.
void use_document_resolution(pappl_job_t* job, pappl_pr_options_t& options, const pappl_pr_driver_data_t& data) {
    const auto* model = static_cast<const pcl::PrinterProfile*>(data.extension);
    if (model == nullptr || papplJobGetAttribute(job, "printer-resolution") != nullptr) return;
    const int dpi = pcl::document_resolution(*model, 0, data.x_default);
    if (options.printer_resolution[0] == dpi && options.printer_resolution[1] == dpi) return;
    cups_page_header2_t fresh{};
    const auto res = static_cast<unsigned>(dpi);
    // Only the width and height are taken from the fresh header, so the job's own colour space and
    // depth stay. Nothing in `options` has been written yet, so a failure here leaves them
    // consistent at their old resolution.
    if (!cupsRasterInitPWGHeader(&fresh, pwgMediaForPWG(options.media.size_name), "srgb_8", dpi, dpi, "one-sided",
                                 nullptr)) {
        return;
    }
    options.printer_resolution[0] = options.printer_resolution[1] = dpi;
    cups_page_header2_t& h = options.header;
    h.HWResolution[0] = h.HWResolution[1] = res;
    h.cupsWidth = fresh.cupsWidth;
    h.cupsHeight = fresh.cupsHeight;
    h.cupsBytesPerLine = fresh.cupsWidth * h.cupsBitsPerPixel / 8;
    const pappl_media_col_t& m = options.media;
    // Margins are hundredths of a millimetre, 2540 to the inch: 635 at 600 dpi is 150 pixels,
    // fractions dropped.
    h.cupsInteger[CUPS_RASTER_PWG_ImageBoxLeft] = static_cast<unsigned>(m.left_margin) * res / 2540;
    h.cupsInteger[CUPS_RASTER_PWG_ImageBoxTop] = h.cupsHeight - static_cast<unsigned>(m.top_margin) * res / 2540;
    h.cupsInteger[CUPS_RASTER_PWG_ImageBoxRight] = h.cupsWidth - static_cast<unsigned>(m.right_margin) * res / 2540;
    h.cupsInteger[CUPS_RASTER_PWG_ImageBoxBottom] = static_cast<unsigned>(m.bottom_margin) * res / 2540;
}

}  // namespace

void app::lay_out(pappl_job_t* job, pappl_pr_options_t& options) {
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(papplJobGetPrinter(job), &data);
    use_document_resolution(job, options, data);
    // An orientation the job asks for, or a printer default other than portrait, is left as PAPPL
    // set it.
    if (papplJobGetAttribute(job, "orientation-requested") == nullptr && data.orient_default == IPP_ORIENT_PORTRAIT) {
        options.orientation_requested = IPP_ORIENT_NONE;
    }
}

pappl_pr_options_t* app::create_print_options(pappl_job_t* job, unsigned num_pages, bool color,
                                              decltype(&papplJobCreatePrintOptions) next) {
    if (next == nullptr) return nullptr;
    pappl_pr_options_t* options = next(job, num_pages, color);
    if (options != nullptr) lay_out(job, *options);
    return options;
}
