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

// Which pixels of a box of an image of samples are strokes.
struct StrokeMask {
    PixelBox box;
    std::vector<bool> bits;       // box.cols x box.rows, row by row
    std::vector<char> row_marks;  // per row of the box: whether any of its bits is set
    bool at(std::size_t x, std::size_t y) const {
        return bits[(y - static_cast<std::size_t>(box.y)) * static_cast<std::size_t>(box.cols) + x -
                    static_cast<std::size_t>(box.x)];
    }
    // Whether any pixel of the page's rows [from, to) is a stroke's.
    bool any_in_rows(std::int64_t from, std::int64_t to) const {
        for (std::int64_t y = std::max<std::int64_t>(from, box.y); y < std::min<std::int64_t>(to, box.y + box.rows);
             ++y) {
            if (row_marks[static_cast<std::size_t>(y - box.y)] != 0) return true;
        }
        return false;
    }
};
StrokeMask strokes_in(const pixmap::Image& image, const PixelBox& box);

}  // namespace pcl
