// Fuzz target: any bytes as an image. The reader must refuse bad images with
// a Failure and never crash, hang or read out of bounds; images within the
// converter's limits are read whole and their colours counted.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pixmap/failure.hpp"
#include "pixmap/indexed_image.hpp"
#include "pixmap/input.hpp"
#include "pixmap/ppm_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        pixmap::Input in = pixmap::Input::from_bytes(data, size);
        pixmap::PpmReader reader(in);
        const pixmap::ImageHeader& h = reader.header();
        // Keep each run small: the sizes the converter accepts, and few pixels.
        if (std::int64_t{h.cols} * h.rows > 1 << 16 || h.cols > 2048) return 0;
        if (h.maxval <= 255) {
            const pixmap::IndexedImage image = pixmap::read_indexed_image(reader, 1024);
            if (!image.too_many_colours && image.colours.empty()) __builtin_trap();
        } else {
            std::vector<std::uint16_t> row(3 * static_cast<std::size_t>(h.cols));
            for (std::int32_t y = 0; y < h.rows; ++y) reader.read_row(row.data());
        }
    } catch (const pixmap::Failure&) {
    }
    return 0;
}
