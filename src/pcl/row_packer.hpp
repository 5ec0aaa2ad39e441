// Whole-row packers for images held as colour indices: they fill the row
// encoder's buffer with one packed row, every pixel's fields high bit first
// and without gaps, a whole row at a time rather than field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pcl/raster_plan.hpp"
#include "pixmap/colour_table.hpp"

namespace pcl {

// Palette plan: indices of 1, 2, 4 or 8 bits, high bits first, the last byte
// completed with zero bits. Returns the bytes filled.
std::size_t pack_index_row(const std::uint16_t* indices, std::size_t cols, int index_bits, std::uint8_t* out);

// Direct-colour plan: each colour's fields red, green, blue as the whole
// bytes of one pixel, so that a row is one copy per pixel. A 3-byte pixel is
// copied as a 4-byte word, so `out` needs one byte to spare after the row.
class DirectColourPacker {
public:
    // Refuses (std::logic_error) a plan whose pixel is not 1 to 3 whole bytes.
    DirectColourPacker(const RasterPlan& plan, std::span<const pixmap::Rgb> colours);
    std::size_t pack_row(const std::uint16_t* indices, std::size_t cols, std::uint8_t* out) const;

private:
    std::size_t bytes_per_pixel_;
    // Per colour index: the pixel's bytes as they go out, then zeros.
    std::vector<std::uint32_t> pixel_words_;
};

}  // namespace pcl
