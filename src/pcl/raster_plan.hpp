// How the job encodes pixels: palette indices of 1, 2, 4 or 8 bits, or direct
// colour with a red, a green and a blue field per pixel, each pixel rounded
// up to whole bytes.
#pragma once

#include <cstddef>

namespace pcl {

struct RasterPlan {
    int index_bits = 0;  // 1, 2, 4 or 8 for a palette image; 0 for direct colour
    int red_bits = 0;    // direct colour only
    int green_bits = 0;
    int blue_bits = 0;
    std::size_t row_bytes = 0;  // bytes of one packed row

    bool uses_palette() const { return index_bits != 0; }
    std::size_t bytes_per_pixel() const {
        return static_cast<std::size_t>(red_bits + green_bits + blue_bits) / 8;
    }
};

}  // namespace pcl
