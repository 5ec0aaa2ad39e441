// CUPS raster streams for tests, written and read with libcups itself.
#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct RasterPage {
    unsigned width = 0;
    unsigned height = 0;
    cups_cspace_t space = CUPS_CSPACE_RGB;
    unsigned bits = 8;                  // per colour
    unsigned printer = 0;               // cupsInteger0: 0 PCL 5c printer, 1 PaintJet XL
    std::vector<std::uint8_t> samples;  // lines of width * colours bytes (two a colour at 16 bits)
    unsigned resolution = 180;
    unsigned bits_per_pixel = 0;  // 0: as the colours need
    unsigned render = 0;          // cupsInteger2..3: render algorithm, dark image; cupsInteger1: quality
    unsigned quality = 0;
    unsigned dark = 0;
    // The sheet and the imaging bounding box (left, bottom, right, top) in
    // points; by default a sheet the size of the raster and no box.
    unsigned page_size[2] = {0, 0};
    unsigned box[4] = {0, 0, 0, 0};
    unsigned resolution_y = 0;  // down the page; 0: the same as across
    bool duplex = false;        // two-sided (on the long edge)
};

// A raster stream of the pages, in CUPS's own format: version 3
// (uncompressed) by default, or compressed (CUPS_RASTER_WRITE_COMPRESSED),
// PWG or Apple raster.
std::string raster_stream(const std::vector<RasterPage>& pages, cups_mode_t mode = CUPS_RASTER_WRITE);

// Every page of a raster stream as a raw PPM at maxval 255 (grey pages as
// grey RGB), one after the other: what a job made from it must decode to.
std::string raster_as_ppm(const std::string& stream);

// The header of each page of a raster stream.
std::vector<cups_page_header2_t> raster_headers(const std::string& stream);

}  // namespace test_support
