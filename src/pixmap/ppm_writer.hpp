// The header of a raw PPM (P6) image; its rows follow it as red, green,
// blue samples, one byte each up to maxval 255 and two bytes (high byte
// first) above.
#pragma once

#include <cstdint>

#include "base/output.hpp"

namespace pixmap {

void write_ppm_header(base::Output& out, std::int32_t cols, std::int32_t rows, std::uint32_t maxval);

}  // namespace pixmap
