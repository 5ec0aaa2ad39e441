// Writer for raw PPM (P6) images: the header, then rows of red, green, blue
// samples, one byte each up to maxval 255 and two bytes (high first) above.
#pragma once

#include <cstdint>

#include "base/output.hpp"

namespace pixmap {

void write_ppm_header(base::Output& out, std::int32_t cols, std::int32_t rows, std::uint32_t maxval);
// Writes 3 * cols samples, each at most maxval.
void write_ppm_row(base::Output& out, const std::uint16_t* rgb, std::int32_t cols, std::uint32_t maxval);

}  // namespace pixmap
