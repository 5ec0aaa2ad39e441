#include "pixmap/ppm_writer.hpp"

namespace pixmap {

void write_ppm_header(base::Output& out, std::int32_t cols, std::int32_t rows, std::uint32_t maxval) {
    out.put("P6\n");
    out.put_decimal(cols);
    out.put(" ");
    out.put_decimal(rows);
    out.put("\n");
    out.put_decimal(maxval);
    out.put("\n");
}

void write_ppm_row(base::Output& out, const std::uint16_t* rgb, std::int32_t cols, std::uint32_t maxval) {
    const std::size_t samples = 3 * static_cast<std::size_t>(cols);
    if (maxval <= 255) {
        for (std::size_t i = 0; i < samples; ++i) out.put_byte(static_cast<std::uint8_t>(rgb[i]));
        return;
    }
    for (std::size_t i = 0; i < samples; ++i) {
        out.put_byte(static_cast<std::uint8_t>(rgb[i] >> 8));
        out.put_byte(static_cast<std::uint8_t>(rgb[i]));
    }
}

}  // namespace pixmap
