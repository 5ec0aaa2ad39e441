// Choosing the pixel encoding of the job from the image's colours.
#pragma once

#include <cstdint>

#include "pcl/raster_plan.hpp"

namespace driver {

// The number of binary digits of v: 0 for 0, 1 for 1, 8 for 255, 9 for 256.
int bit_length(std::uint32_t v);

// A palette of 1, 2, 4 or 8 bits per index when the colour count's bit
// length is at most 8 (up to 255 colours), else direct colour with fields as
// wide as maxval needs, red rounding each pixel up to whole bytes.
pcl::RasterPlan plan_raster(int ncolors, std::uint32_t maxval, std::int32_t cols);

}  // namespace driver
