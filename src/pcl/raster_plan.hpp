// How the job encodes the image, and the limits of that encoding: the source
// raster's size and white reference, and either palette indices of 1, 2, 4 or
// 8 bits or direct colour with a red, a green and a blue field per pixel,
// each pixel rounded up to whole bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pcl {

struct RasterPlan {
    std::int32_t cols = 0;  // source raster width and height
    std::int32_t rows = 0;
    std::uint32_t maxval = 0;  // white reference of every primary
    int index_bits = 0;        // 1, 2, 4 or 8 for a palette image; 0 for direct colour
    int red_bits = 0;          // direct colour only
    int green_bits = 0;
    int blue_bits = 0;
    std::size_t row_bytes = 0;  // bytes of one packed row

    bool uses_palette() const { return index_bits != 0; }
    std::size_t bytes_per_pixel() const { return static_cast<std::size_t>(red_bits + green_bits + blue_bits) / 8; }
};

// The number of binary digits of v: 0 for 0, 1 for 1, 8 for 255, 9 for 256.
int bit_length(std::uint32_t v);

// A palette of 1, 2, 4 or 8 bits per index when the colour count's bit
// length is at most 8 (up to 255 colours), else direct colour with fields as
// wide as maxval needs, red rounding each pixel up to whole bytes. A printer
// that takes a full palette (`full_palette`) gets indices as narrow as the
// largest index: 256 colours as a palette of 8 bits too (one byte a pixel
// instead of three), 2 colours in 1 bit, 4 in 2, 16 in 4.
RasterPlan plan_raster(int ncolors, std::uint32_t maxval, std::int32_t cols, std::int32_t rows,
                       bool full_palette = false);

// The most colours plan_raster sends as a palette.
constexpr int largest_palette(bool full_palette) { return full_palette ? 256 : 255; }

}  // namespace pcl
