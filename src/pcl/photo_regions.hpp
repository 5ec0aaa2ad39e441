// Where a driver's page holds photographs: the page cut into square tiles,
// the busy ones a photograph's (photo_rules.hpp: the words and thresholds),
// joined into rectangles, and the strokes laid over them. A page's
// photographs then go at a lower resolution than the rest of it, each a
// raster block of its own (page_settings.hpp). A tile's choice depends on
// the tile alone, so that the same content is chosen the same wherever it
// is on a page.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pcl/photo_rules.hpp"
#include "pixmap/image.hpp"

namespace pcl {

// A rectangle of a page's pixels.
struct PixelBox {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t cols = 0;
    std::int32_t rows = 0;
    bool operator==(const PixelBox&) const = default;
};

struct PhotoMap {
    std::int32_t tile = 0;
    // The photographs, tile-aligned and within the page; a photograph is a
    // rectangle of at least 2 x 2 tiles, so that a lone busy tile (a knot
    // of small text) stays with the text around it.
    std::vector<PixelBox> boxes;
    bool whole_page = false;  // every tile a photograph's
    // Images scaled up (photo_rules.hpp: flat in squares), found the same
    // way: each prints the same sampled at a lower resolution.
    std::vector<PixelBox> enlarged;
};

// The tile side for a page of `dpi` dots per inch: 1/18.75 inch (32 pixels
// at 600 dpi, 16 at 300), a multiple of 8.
std::int32_t photo_tile(int dpi);

// The photographs of an image whose pixels are samples or indices.
PhotoMap find_photographs(const pixmap::Image& image, std::int32_t tile);

// Which pixels of a box of an image of samples are strokes: a bit a pixel,
// each row of the box in whole words.
struct StrokeMask {
    PixelBox box;
    std::size_t words_per_row = 0;
    std::vector<std::uint64_t> bits;  // per row of the box, bit x - box.x of word (x - box.x) / 64
    std::vector<char> row_marks;      // per row of the box: whether any of its bits is set
    bool empty() const { return bits.empty(); }
    bool at(std::size_t x, std::size_t y) const {
        const std::size_t c = x - static_cast<std::size_t>(box.x);
        return (row(y)[c >> 6] >> (c & 63) & 1) != 0;
    }
    // The bits of the page's columns [x, x + 64) of row y (0 past the box).
    std::uint64_t word_at(std::size_t y, std::int64_t x) const {
        const std::int64_t c = x - box.x;
        const auto words = static_cast<std::int64_t>(words_per_row);
        const auto word = [&](std::int64_t w) { return w >= 0 && w < words ? row(y)[w] : std::uint64_t{0}; };
        const std::int64_t w = c >= 0 ? c / 64 : (c - 63) / 64;
        const int shift = static_cast<int>(c - 64 * w);
        if (shift == 0) return word(w);
        return word(w) >> shift | word(w + 1) << (64 - shift);
    }
    // Whether any pixel of the page's rows [from, to) is a stroke's.
    bool any_in_rows(std::int64_t from, std::int64_t to) const {
        for (std::int64_t y = std::max<std::int64_t>(from, box.y); y < std::min<std::int64_t>(to, box.y + box.rows);
             ++y) {
            if (row_marks[static_cast<std::size_t>(y - box.y)] != 0) return true;
        }
        return false;
    }
    const std::uint64_t* row(std::size_t y) const {
        return bits.data() + (y - static_cast<std::size_t>(box.y)) * words_per_row;
    }
};
StrokeMask strokes_in(const pixmap::Image& image, const PixelBox& box);

}  // namespace pcl
