// Pages of a CUPS raster stream, read with libcups: the checks that refuse a
// page the job cannot carry, and the page's lines as rows of RGB samples
// (colour pages as they are, grey pages as grey RGB).
#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <vector>

#include "pixmap/rgb_rows.hpp"

namespace filter {

// Refuses page `number` unless it is 8-bit chunky RGB or grey at 180 dpi and
// within the printer's 2048 x 32767 pixels.
void check_page(const cups_page_header2_t& header, int number);

class RasterPageRows : public pixmap::RgbRows {
public:
    // The header has been read and checked.
    RasterPageRows(cups_raster_t* raster, const cups_page_header2_t& header, int number);
    std::int32_t cols() const override { return static_cast<std::int32_t>(header_.cupsWidth); }
    std::int32_t rows() const override { return static_cast<std::int32_t>(header_.cupsHeight); }
    std::uint32_t maxval() const override { return 255; }
    // Refuses a stream that ends before the page's last line.
    void read_row(std::uint8_t* rgb) override;

private:
    cups_raster_t* raster_;
    const cups_page_header2_t& header_;
    int number_;
    bool grey_;
    std::vector<std::uint8_t> line_;
};

}  // namespace filter
