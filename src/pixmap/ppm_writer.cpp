/*
 * Writes the P6 header as text; the first row must follow its last newline directly.
 */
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

}  // namespace pixmap
