#include "pcl/raster_plan.hpp"

#include <algorithm>

namespace pcl {

int bit_length(std::uint32_t v) {
    int n = 0;
    for (; v != 0; v >>= 1) ++n;
    return n;
}

RasterPlan plan_raster(int ncolors, std::uint32_t maxval, std::int32_t cols, std::int32_t rows, bool full_palette) {
    RasterPlan plan;
    plan.cols = cols;
    plan.rows = rows;
    plan.maxval = maxval;
    const auto width = static_cast<std::size_t>(cols);
    // A printer that takes a full palette gets indices as narrow as its
    // largest index: 2 colours in 1 bit, 4 in 2, 256 in 8. The PaintJet XL's
    // job keeps one bit more where the count is a power of two.
    const int bits = ncolors <= 0   ? 0
                     : full_palette ? std::max(1, bit_length(static_cast<std::uint32_t>(ncolors - 1)))
                                    : bit_length(static_cast<std::uint32_t>(ncolors));
    if (bits >= 1 && bits <= 8) {
        // Indices must tile a byte: 3 bits become 4, 5 to 7 become 8.
        plan.index_bits = bits <= 2 ? bits : bits <= 4 ? 4 : 8;
        const std::size_t per_byte = 8 / static_cast<std::size_t>(plan.index_bits);
        plan.row_bytes = (width + per_byte - 1) / per_byte;
        return plan;
    }
    const int t = bit_length(maxval);
    const int bytes_per_pixel = (3 * t + 7) / 8;
    plan.green_bits = t;
    plan.blue_bits = t;
    plan.red_bits = 8 * bytes_per_pixel - 2 * t;
    plan.row_bytes = static_cast<std::size_t>(bytes_per_pixel) * width;
    return plan;
}

}  // namespace pcl
