// An image read whole with its colours counted while it is read. While it has
// at most `max_colours` colours it is held as one 16-bit colour index per
// pixel, with its colours in order of first appearance: two bytes a pixel
// instead of three samples. Past that it is either dropped (the caller
// refuses such images) or, when allowed, held as its 8-bit samples, three
// bytes a pixel, with the colours counted exactly but not listed.
#pragma once

#include <cstdint>
#include <vector>

#include "base/mapped_memory.hpp"
#include "pixmap/colour_table.hpp"
#include "pixmap/rgb_rows.hpp"

namespace pixmap {

struct ImageLimits {
    int max_colours = ColourTable::kMaxCapacity;  // colours held with indices, at most 1024
    bool keep_more_colours = false;               // past them: hold samples instead of dropping the image
    bool scale_to_255 = false;                    // hold samples scaled to 0-255 (maxval 255)
};

struct Image {
    std::int32_t cols = 0;
    std::int32_t rows = 0;
    std::uint32_t maxval = 0;  // of the samples held: 255 when scaled
    // How many distinct colours; exact unless too_many_colours.
    int colour_count = 0;
    // More colours than the limits keep: nothing of the raster is held.
    bool too_many_colours = false;
    // The pixels are samples (holds_samples) or indices into `colours`.
    bool holds_samples = false;
    std::vector<Rgb> colours;
    base::MappedMemory pixels;
    // Per row: its place among the rows stored. A row whose pixels are
    // those of the row before, as found while reading, is not stored again:
    // it shares the row above's place, so that blank stretches of a page
    // cost no memory, and a writer can send the row before again.
    std::vector<std::uint32_t> stored_row;

    bool repeats_previous(std::size_t y) const { return y > 0 && stored_row[y] == stored_row[y - 1]; }

    // Row y: cols indices, or 3 * cols samples.
    std::uint16_t* indices(std::size_t y) const {
        return static_cast<std::uint16_t*>(pixels.data()) + std::size_t{stored_row[y]} * static_cast<std::size_t>(cols);
    }
    std::uint8_t* samples(std::size_t y) const {
        return static_cast<std::uint8_t*>(pixels.data()) +
               std::size_t{stored_row[y]} * 3 * static_cast<std::size_t>(cols);
    }
};

// Reads every row of the source (whose size the caller has accepted). The
// whole raster is read and checked even when the colours overflow, so that a
// malformed image is reported as such. The image is held in `spare` (the
// last page's memory, which a stream of pages hands on) where it fits.
Image read_image(RgbRows& source, const ImageLimits& limits, base::MappedMemory spare = {});

}  // namespace pixmap
