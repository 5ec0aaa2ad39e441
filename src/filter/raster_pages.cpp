/*
 * Vets the header of a CUPS raster page, then delivers the page's lines as RGB rows. check_page
 * must accept a header before RasterPageRows is built on it, since the reader takes its sizes from
 * that header untested. Rows come off the shared stream in order, once each.
 */
#include "filter/raster_pages.hpp"

#include <string>

#include "pcl/raster_plan.hpp"
#include "pixmap/failure.hpp"

namespace filter {

namespace {

bool is_grey(const cups_page_header2_t& h) {
    return h.cupsColorSpace == CUPS_CSPACE_W || h.cupsColorSpace == CUPS_CSPACE_SW;
}

bool is_rgb(const cups_page_header2_t& h) {
    return h.cupsColorSpace == CUPS_CSPACE_RGB || h.cupsColorSpace == CUPS_CSPACE_SRGB;
}

}  // namespace

void check_page(const cups_page_header2_t& h, int number) {
    // libcups itself takes no page without pixels, or whose lines do not
    // match its width and bits per pixel.
    const std::string page = std::to_string(number);
    if (h.cupsWidth > static_cast<unsigned>(pcl::kMaxCols) || h.cupsHeight > static_cast<unsigned>(pcl::kMaxRows)) {
        pixmap::fail(pixmap::Message::page_too_large,
                     {page, std::to_string(h.cupsWidth), std::to_string(h.cupsHeight)});
    }
    if (h.HWResolution[0] != static_cast<unsigned>(pcl::kRasterDpi) ||
        h.HWResolution[1] != static_cast<unsigned>(pcl::kRasterDpi)) {
        pixmap::fail(pixmap::Message::page_resolution,
                     {page, std::to_string(h.HWResolution[0]), std::to_string(h.HWResolution[1])});
    }
    // Chunked order keeps a pixel's samples side by side, which read_row relies on when it passes
    // colour lines through unchanged.
    if ((!is_grey(h) && !is_rgb(h)) || h.cupsColorOrder != CUPS_ORDER_CHUNKED) {
        pixmap::fail(pixmap::Message::page_colour_space, {page});
    }
    if (h.cupsBitsPerColor != 8) pixmap::fail(pixmap::Message::page_depth, {page, std::to_string(h.cupsBitsPerColor)});
    const unsigned bytes_per_pixel = is_grey(h) ? 1 : 3;
    // 100 pixels must take 300 bytes in RGB, 100 in grey. Padded lines are refused, as read_row
    // would write the padding past the row's pixels.
    if (h.cupsBitsPerPixel != 8 * bytes_per_pixel || h.cupsBytesPerLine != h.cupsWidth * bytes_per_pixel) {
        pixmap::fail(pixmap::Message::page_line_length,
                     {page, std::to_string(h.cupsBytesPerLine), std::to_string(h.cupsWidth)});
    }
}

// Holds the header by reference: it must outlive this object, unchanged.
RasterPageRows::RasterPageRows(cups_raster_t* raster, const cups_page_header2_t& header, int number)
    : raster_(raster), header_(header), number_(number), grey_(is_grey(header)), line_(header.cupsBytesPerLine) {}

void RasterPageRows::read_row(std::uint8_t* rgb) {
    const unsigned bytes = header_.cupsBytesPerLine;
    // Colour goes straight into the caller's row; grey needs line_ first, to be widened below.
    if (cupsRasterReadPixels(raster_, grey_ ? line_.data() : rgb, bytes) != bytes) {
        pixmap::fail(pixmap::Message::page_truncated, {std::to_string(number_)});
    }
    if (!grey_) return;
    // A grey sample of 200 becomes 200, 200, 200.
    for (std::size_t x = 0; x < header_.cupsWidth; ++x) rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = line_[x];
}

}  // namespace filter
