#include "pixmap/indexed_image.hpp"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

namespace pixmap {

namespace {

// A pixel's three bytes read as one word: one load instead of three, with
// the row buffer one byte longer so that the last pixel can be read so too.
std::uint32_t pixel_key(const std::uint8_t* px) {
    std::uint32_t word;
    std::memcpy(&word, px, 4);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return word & 0xFFFFFF;
#else
    return word >> 8;
#endif
}

Rgb key_to_rgb(std::uint32_t key) {
    std::uint8_t px[4] = {};
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(px, &key, 4);
#else
    key <<= 8;
    std::memcpy(px, &key, 4);
#endif
    return pack_rgb(px[0], px[1], px[2]);
}

// The last key seen and its index: neighbouring pixels mostly share a
// colour, and then the table is not consulted.
struct LastColour {
    std::uint32_t key = 0xFFFFFFFF;  // matches no pixel
    int index = 0;
};

// Indexes one row; false when a colour does not fit in the table.
bool index_row(const std::uint8_t* rgb, std::size_t cols, ColourTable& table, LastColour& last,
               std::uint16_t* out) {
    for (std::size_t x = 0; x < cols; ++x) {
        const std::uint32_t key = pixel_key(rgb + 3 * x);
        if (key != last.key) {
            last.index = table.index_of(key);
            last.key = key;
            if (last.index < 0) return false;
        }
        out[x] = static_cast<std::uint16_t>(last.index);
    }
    return true;
}

}  // namespace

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

    ColourTable table(max_colours);
    LastColour last;
    // The row just read and the one before: a row that repeats the one
    // before repeats its indices too.
    std::unique_ptr<std::uint8_t[]> current(new std::uint8_t[row_bytes + 1]());
    std::unique_ptr<std::uint8_t[]> previous(new std::uint8_t[row_bytes + 1]());
    for (std::int32_t y = 0; y < h.rows; ++y) {
        reader.read_row(current.get());
        if (image.too_many_colours) continue;  // only checking the rest
        auto* out = static_cast<std::uint16_t*>(image.indices.data()) + static_cast<std::size_t>(y) * cols;
        if (y > 0 && std::memcmp(current.get(), previous.get(), row_bytes) == 0) {
            std::memcpy(out, out - cols, cols * sizeof(std::uint16_t));
        } else if (!index_row(current.get(), cols, table, last, out)) {
            image.too_many_colours = true;
            image.indices = PageBuffer();  // nothing more is stored
        }
        std::swap(current, previous);
    }
    if (!image.too_many_colours) {
        for (std::uint32_t key : table.keys()) image.colours.push_back(key_to_rgb(key));
    }
    return image;
}

}  // namespace pixmap
