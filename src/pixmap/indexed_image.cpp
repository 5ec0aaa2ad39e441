#include "pixmap/indexed_image.hpp"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

namespace pixmap {

IndexedImage read_indexed_image(PpmReader& reader, int max_colours) {
    const ImageHeader& h = reader.header();
    if (h.maxval > 255) throw std::logic_error("read_indexed_image needs samples of 8 bits");
    const auto cols = static_cast<std::size_t>(h.cols);
    const std::size_t row_bytes = 3 * cols;

    IndexedImage image;
    image.cols = h.cols;
    image.rows = h.rows;
    image.maxval = h.maxval;
    image.indices = PageBuffer(cols * static_cast<std::size_t>(h.rows) * sizeof(std::uint16_t));
    image.repeats_previous.assign(static_cast<std::size_t>(h.rows), false);

    ColourTable table(max_colours);
    // The row just read and the one before (each with the byte to spare
    // that the table asks for): a row that repeats the one before repeats
    // its indices too.
    std::unique_ptr<std::uint8_t[]> current(new std::uint8_t[row_bytes + 1]());
    std::unique_ptr<std::uint8_t[]> previous(new std::uint8_t[row_bytes + 1]());
    for (std::int32_t y = 0; y < h.rows; ++y) {
        reader.read_row(current.get());
        if (image.too_many_colours) continue;  // only checking the rest
        auto* out = static_cast<std::uint16_t*>(image.indices.data()) + static_cast<std::size_t>(y) * cols;
        if (y > 0 && std::memcmp(current.get(), previous.get(), row_bytes) == 0) {
            image.repeats_previous[static_cast<std::size_t>(y)] = true;
            std::memcpy(out, out - cols, cols * sizeof(std::uint16_t));
        } else if (!table.index_row(current.get(), cols, out)) {
            image.too_many_colours = true;
            image.indices = PageBuffer();  // nothing more is stored
        }
        std::swap(current, previous);
    }
    if (!image.too_many_colours) image.colours = table.colours();
    return image;
}

}  // namespace pixmap
