// Fuzz target: any bytes as an image. The reader must refuse bad images with
// a Failure and never crash, hang or read out of bounds; images within the
// converter's limits are read whole and their colours counted.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/failure.hpp"
#include "pixmap/image.hpp"
#include "pixmap/ppm_reader.hpp"
#include "support/memory_streams.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        test_support::BytesInput in(data, size);
        pixmap::PpmReader reader(in.input());
        const pixmap::ImageHeader& h = reader.header();
        // Keep each run small: the sizes the converter accepts, and few pixels.
        if (std::int64_t{h.cols} * h.rows > 1 << 16 || h.cols > 2048) return 0;
        // Samples above 255 are read scaled, as the profile for PCL 5c
        // printers reads them, and colours past 1024 held as samples.
        pixmap::PpmRows rows(reader);
        const pixmap::Image image = pixmap::read_image(
            rows, {.max_colours = 1024, .keep_more_colours = h.maxval > 255, .scale_to_255 = h.maxval > 255});
        if (image.too_many_colours == (image.colour_count > 0)) __builtin_trap();
    } catch (const base::Failure&) {
    }
    return 0;
}
