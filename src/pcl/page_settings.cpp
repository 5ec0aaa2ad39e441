/*
 * Turns pixel counts at a resolution into decipoints, for a scale asked for or a size the printer
 * implies.
 */
#include "pcl/page_settings.hpp"

#include <cmath>

#include "base/failure.hpp"

namespace pcl {

std::int32_t scaled_size(double scale, std::int32_t pixels, int dpi, const char* option) {
    const double size = std::trunc(scale * pixels * (720.0 / dpi));
    // Negated so that NaN is refused too; 0.5 of 301 pixels at 300 dpi is 361.2, cut to 361.
    if (!(size > -2147483649.0 && size < 2147483648.0)) base::fail(base::Message::scale_too_large, {option});
    return static_cast<std::int32_t>(size);
}

DestinationSize implied_destination_size(const PrinterProfile& printer, int dpi, std::int32_t cols, std::int32_t rows) {
    if (!printer.implied_destination_size || printer.takes_resolution(dpi)) return {};
    return {static_cast<std::int32_t>(std::int64_t{cols} * 720 / dpi),
            static_cast<std::int32_t>(std::int64_t{rows} * 720 / dpi)};
}

}  // namespace pcl
