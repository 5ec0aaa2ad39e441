// An image read whole and held as one 16-bit colour index per pixel, with its
// colours in order of first appearance. Counting colours while the raster is
// read keeps the image at two bytes per pixel instead of three samples.
#pragma once

#include <cstdint>
#include <vector>

#include "pixmap/colour_table.hpp"
#include "pixmap/page_buffer.hpp"
#include "pixmap/ppm_reader.hpp"

namespace pixmap {

struct IndexedImage {
    std::int32_t cols = 0;
    std::int32_t rows = 0;
    std::uint32_t maxval = 0;
    // The distinct colours by index. Empty when the image has more colours
    // than were asked for; the pixel indices are then not kept.
    std::vector<Rgb> colours;
    bool too_many_colours = false;
    PageBuffer indices;
    // Per row: its pixels are those of the row before, as found while
    // reading, so that a writer can send the row before again.
    std::vector<bool> repeats_previous;

    const std::uint16_t* row(std::int32_t y) const {
        return static_cast<const std::uint16_t*>(indices.data()) +
               static_cast<std::size_t>(y) * static_cast<std::size_t>(cols);
    }
};

// Reads the rest of the image (the header has been read and its size
// accepted; maxval is at most 255). The whole raster is read and checked even
// after the colours overflow `max_colours`, so that a malformed image is
// reported as such.
IndexedImage read_indexed_image(PpmReader& reader, int max_colours);

}  // namespace pixmap
