#include "pixmap/indexed_image.hpp"

#include <memory>
#include <stdexcept>

namespace pixmap {

IndexedImage read_indexed_image(PpmReader& reader, int max_colours) {
    const ImageHeader& h = reader.header();
    if (h.maxval > 255) throw std::logic_error("read_indexed_image needs samples of 8 bits");
    const auto cols = static_cast<std::size_t>(h.cols);

    IndexedImage image;
    image.cols = h.cols;
    image.rows = h.rows;
    image.maxval = h.maxval;
    image.indices = PageBuffer(cols * static_cast<std::size_t>(h.rows) * sizeof(std::uint16_t));

    ColourTable table(max_colours);
    std::unique_ptr<std::uint8_t[]> rgb(new std::uint8_t[3 * cols]);
    Rgb last = 0xFFFFFFFF;  // matches no colour, so the first pixel is looked up
    int last_index = 0;
    for (std::int32_t y = 0; y < h.rows; ++y) {
        reader.read_row(rgb.get());
        if (image.too_many_colours) continue;  // only checking the rest
        auto* out = static_cast<std::uint16_t*>(image.indices.data()) + static_cast<std::size_t>(y) * cols;
        const std::uint8_t* px = rgb.get();
        for (std::size_t x = 0; x < cols; ++x, px += 3) {
            Rgb colour = pack_rgb(px[0], px[1], px[2]);
            if (colour != last) {
                last_index = table.index_of(colour);
                last = colour;
                if (last_index < 0) {
                    image.too_many_colours = true;
                    break;
                }
            }
            out[x] = static_cast<std::uint16_t>(last_index);
        }
        // Nothing more is stored, so the pages need not stay.
        if (image.too_many_colours) image.indices = PageBuffer();
    }
    if (!image.too_many_colours) image.colours = table.colours();
    return image;
}

}  // namespace pixmap
