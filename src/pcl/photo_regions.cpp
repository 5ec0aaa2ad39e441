#include "pcl/photo_regions.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "pixmap/colour_table.hpp"

namespace pcl {

namespace {

// How a tile's rows and columns change, for telling an image scaled up
// (flat in squares) from the rest: the rows that differ from the row above
// in some pixel of the tile, and the columns that differ from the column
// to their left in some row (bits from the tile's first).
struct TileSquares {
    std::uint64_t rows = 0;
    std::uint64_t cols = 0;
};

// The widest tile whose rows and columns fit a TileSquares.
constexpr std::int32_t kWidestSquaresTile = 64;

// Each pixel of a row of samples as one word (its three bytes).
void row_keys(const std::uint8_t* p, std::size_t cols, std::uint32_t* key) {
    std::size_t x = 0;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Four pixels from two words of 8 bytes, 6 apart, as long as the
    // second lies within the row.
    for (; x + 5 <= cols; x += 4) {
        std::uint64_t a = 0, b = 0;
        std::memcpy(&a, p + 3 * x, 8);
        std::memcpy(&b, p + 3 * x + 6, 8);
        key[x] = static_cast<std::uint32_t>(a & 0xFFFFFF);
        key[x + 1] = static_cast<std::uint32_t>(a >> 24 & 0xFFFFFF);
        key[x + 2] = static_cast<std::uint32_t>(b & 0xFFFFFF);
        key[x + 3] = static_cast<std::uint32_t>(b >> 24 & 0xFFFFFF);
    }
#endif
    for (; x < cols; ++x) {
        key[x] = std::uint32_t{p[3 * x]} | std::uint32_t{p[3 * x + 1]} << 8 | std::uint32_t{p[3 * x + 2]} << 16;
    }
}

// Per tile of a row, but those `decided`: how many of its pixels differ
// from the pixel to their left or the one above (`busy`), and from the one
// to their left (`left`, which is all a row that repeats the row above
// differs by); on a page of samples, how its rows and columns change (its
// squares). Rows are counted in order, but for those that repeat the row
// above: the row above is the last one counted.
class BusyCounter {
public:
    BusyCounter(const pixmap::Image& image, std::int32_t tile)
        : image_(image),
          tile_(static_cast<std::size_t>(tile)),
          cols_(static_cast<std::size_t>(image.cols)),
          keys_(image.holds_samples ? cols_ : 0),
          keys_above_(keys_.size()),
          column_changes_(keys_.size()),
          ignored_changes_(keys_.size()) {}

    void count(std::size_t y, std::vector<std::uint32_t>& busy, std::vector<std::uint32_t>& left, TileSquares* squares,
               const std::vector<char>& decided) {
        if (image_.holds_samples) {
            count_samples(y, busy, left, squares, decided);
        } else {
            count_indices(y, busy, left, decided);
        }
    }

    // The columns that changed in the tiles' rows counted since the last
    // call, into `squares`.
    void take_column_changes(TileSquares* squares) {
        for (std::size_t tx = 0, from = 0; from < cols_; ++tx, from += tile_) {
            std::uint64_t bits = 0;
            for (std::size_t x = from; x < std::min(from + tile_, cols_); ++x) {
                bits |= std::uint64_t{column_changes_[x]} << ((x - from) & 63);
            }
            squares[tx].cols |= bits;
        }
        std::fill(column_changes_.begin(), column_changes_.end(), 0);
    }

private:
    // Each pixel a word, the row above's kept, so that the tiles compare
    // words in loops the compiler widens.
    void count_samples(std::size_t y, std::vector<std::uint32_t>& busy, std::vector<std::uint32_t>& left,
                       TileSquares* squares, const std::vector<char>& decided) {
        std::swap(keys_, keys_above_);
        const std::uint8_t* p = image_.samples(y);
        std::uint32_t* key = keys_.data();
        row_keys(p, cols_, key);
        const std::uint32_t* up = y > 0 ? keys_above_.data() : key;
        // The changes of a row not counted for its squares go nowhere.
        std::uint8_t* changes = squares != nullptr ? column_changes_.data() : ignored_changes_.data();
        for (std::size_t tx = 0, from = 0; from < cols_; ++tx, from += tile_) {
            if (decided[tx] != 0) continue;
            const std::size_t to = std::min(from + tile_, cols_);
            std::uint32_t l_count = 0, up_count = 0, busy_count = 0;
            std::size_t x = from;
            if (x == 0) {  // the row's first pixel: none to its left
                const std::uint32_t u = key[0] != up[0] ? 1 : 0;
                up_count += u;
                busy_count += u;
                x = 1;
            }
            for (; x < to; ++x) {
                const std::uint32_t l = key[x] != key[x - 1] ? 1 : 0;
                const std::uint32_t u = key[x] != up[x] ? 1 : 0;
                l_count += l;
                up_count += u;
                busy_count += l | u;
                changes[x] |= static_cast<std::uint8_t>(l);
            }
            left[tx] = l_count;
            busy[tx] = busy_count;
            if (squares != nullptr && up_count != 0) squares[tx].rows |= std::uint64_t{1} << (y % tile_);
        }
    }

    void count_indices(std::size_t y, std::vector<std::uint32_t>& busy, std::vector<std::uint32_t>& left,
                       const std::vector<char>& decided) const {
        const std::uint16_t* p = image_.indices(y);
        const std::uint16_t* up = y > 0 ? image_.indices(y - 1) : p;
        for (std::size_t tx = 0, from = 0; from < cols_; ++tx, from += tile_) {
            if (decided[tx] != 0) continue;
            const std::size_t to = std::min(from + tile_, cols_);
            std::uint32_t l_count = 0, busy_count = 0;
            for (std::size_t x = from; x < to; ++x) {
                const bool l = x > 0 && p[x] != p[x - 1];
                const bool u = p[x] != up[x];
                l_count += l ? 1 : 0;
                busy_count += l || u ? 1 : 0;
            }
            left[tx] = l_count;
            busy[tx] = busy_count;
        }
    }

    const pixmap::Image& image_;
    std::size_t tile_;
    std::size_t cols_;
    std::vector<std::uint32_t> keys_;        // the row counted last
    std::vector<std::uint32_t> keys_above_;  // the one before it
    std::vector<std::uint8_t> column_changes_;
    std::vector<std::uint8_t> ignored_changes_;
};

// Pixel x of row y, samples or index, as one number.
std::uint32_t pixel_of(const pixmap::Image& image, std::int32_t x, std::int32_t y) {
    const auto px = static_cast<std::size_t>(x), py = static_cast<std::size_t>(y);
    if (image.holds_samples) {
        const std::uint8_t* p = image.samples(py) + 3 * px;
        return static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
    }
    return image.indices(py)[px];
}

// Whether the pixels of row `y` from column `x` on, `n` of them, are all
// one colour.
// They are when the bytes from the first pixel's on are those from the
// second's on (the run repeats with the pixel's period).
bool one_colour(const pixmap::Image& image, std::int32_t x, std::int32_t y, std::int32_t n) {
    if (n < 2) return true;
    const auto from = static_cast<std::size_t>(x), count = static_cast<std::size_t>(n - 1);
    if (image.holds_samples) {
        const std::uint8_t* p = image.samples(static_cast<std::size_t>(y)) + 3 * from;
        return std::memcmp(p, p + 3, 3 * count) == 0;
    }
    const std::uint16_t* p = image.indices(static_cast<std::size_t>(y)) + from;
    return std::memcmp(p, p + 1, sizeof *p * count) == 0;
}

// A box of tiles drawn in to the photograph it holds: rows and columns of
// one colour at its edges (the paper beside the photograph) left to the
// rest of the page, so that its edge is the photograph's own.
void draw_in(const pixmap::Image& image, PixelBox& box) {
    while (box.rows > 0 && one_colour(image, box.x, box.y, box.cols)) {
        ++box.y;
        --box.rows;
    }
    while (box.rows > 0 && one_colour(image, box.x, box.y + box.rows - 1, box.cols)) --box.rows;
    if (box.rows <= 0) return;
    // Columns one colour from the box's left and from its right, row by
    // row: a column is one colour where no row differs from the top row
    // in it.
    std::int32_t left = box.cols, right = box.cols;  // columns one colour from each side
    for (std::int32_t y = box.y + 1; y < box.y + box.rows && (left > 0 || right > 0); ++y) {
        if (image.repeats_previous(static_cast<std::size_t>(y))) continue;
        const auto differs = [&](std::int32_t x) {
            return pixel_of(image, box.x + x, y) != pixel_of(image, box.x + x, box.y);
        };
        for (std::int32_t x = 0; x < left; ++x) {
            if (differs(x)) left = x;
        }
        for (std::int32_t n = 0; n < right; ++n) {
            if (differs(box.cols - 1 - n)) right = n;
        }
    }
    if (left >= box.cols) {
        box.x += box.cols;
        box.cols = 0;
        return;
    }
    box.x += left;
    box.cols -= left + right;
}

// Whether the set bits of `bits` lie at least `gap` apart.
bool bits_apart(std::uint64_t bits, int gap) {
    int last = -64;
    for (; bits != 0; bits &= bits - 1) {
        const int i = std::countr_zero(bits);
        if (i - last < gap) return false;
        last = i;
    }
    return true;
}

// A rectangle of tiles: [from, to) x [top, bottom).
struct TileRect {
    std::int32_t from, to, top, bottom;
};

// Rectangles of the tiles marked in `marked` (across x down tiles): only
// tiles within a 2 x 2 square of marked tiles are kept, so that a lone
// tile stays with the page around it; runs of kept tiles in each row of
// tiles, a run continuing the rectangle above it that spans the same
// tiles.
std::vector<TileRect> tile_rectangles(const std::vector<char>& marked, std::int32_t across, std::int32_t down) {
    const auto at = [across](std::int32_t tx, std::int32_t ty) {
        return static_cast<std::size_t>(ty) * static_cast<std::size_t>(across) + static_cast<std::size_t>(tx);
    };
    const auto is_marked = [&](std::int32_t tx, std::int32_t ty) { return marked[at(tx, ty)] != 0; };
    std::vector<char> kept(marked.size(), 0);
    for (std::int32_t ty = 0; ty + 1 < down; ++ty) {
        for (std::int32_t tx = 0; tx + 1 < across; ++tx) {
            if (!is_marked(tx, ty) || !is_marked(tx + 1, ty) || !is_marked(tx, ty + 1) || !is_marked(tx + 1, ty + 1)) {
                continue;
            }
            kept[at(tx, ty)] = kept[at(tx + 1, ty)] = kept[at(tx, ty + 1)] = kept[at(tx + 1, ty + 1)] = 1;
        }
    }
    std::vector<TileRect> open, closed;
    for (std::int32_t ty = 0; ty <= down; ++ty) {
        std::vector<TileRect> next;
        for (std::int32_t tx = 0; ty < down && tx < across;) {
            if (kept[at(tx, ty)] == 0) {
                ++tx;
                continue;
            }
            std::int32_t end = tx;
            while (end < across && kept[at(end, ty)] != 0) ++end;
            const auto above =
                std::find_if(open.begin(), open.end(), [&](const TileRect& o) { return o.from == tx && o.to == end; });
            if (above != open.end()) {
                next.push_back({tx, end, above->top, ty + 1});
                open.erase(above);
            } else {
                next.push_back({tx, end, ty, ty + 1});
            }
            tx = end;
        }
        closed.insert(closed.end(), open.begin(), open.end());
        open = std::move(next);
    }
    return closed;
}

// A rectangle of tiles as pixels of the image, drawn in to what it holds.
PixelBox box_of(const pixmap::Image& image, const TileRect& r, std::int32_t tile) {
    const std::int32_t x = r.from * tile, y = r.top * tile;
    PixelBox box{x, y, std::min(r.to * tile, image.cols) - x, std::min(r.bottom * tile, image.rows) - y};
    draw_in(image, box);
    return box;
}

void sort_boxes(std::vector<PixelBox>& boxes) {
    std::sort(boxes.begin(), boxes.end(),
              [](const PixelBox& a, const PixelBox& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
}

// Whether a box of an image of samples is flat in squares of at least
// kEnlargedRun pixels a side: the rows where some pixel differs from the
// one above lie kEnlargedRun apart at least, and so do the columns where
// some pixel differs from the one to its left (each pixel is then the
// pixel at the corner of its square), and the squares are of more colours
// than a palette holds (an image, not a drawing).
bool flat_in_squares(const pixmap::Image& image, const PixelBox& box) {
    const auto cols = static_cast<std::size_t>(box.cols);
    std::vector<char> changes(cols, 0);  // per column: differs from its left neighbour in some row
    std::int32_t last_row_change = box.y;
    int row_changes = 0;
    std::vector<std::int32_t> square_rows{box.y};  // each square's first row
    for (std::int32_t y = box.y; y < box.y + box.rows; ++y) {
        const std::uint8_t* p = image.samples(static_cast<std::size_t>(y)) + 3 * static_cast<std::size_t>(box.x);
        if (y > box.y) {
            const std::uint8_t* up =
                image.samples(static_cast<std::size_t>(y - 1)) + 3 * static_cast<std::size_t>(box.x);
            if (p == up || std::memcmp(p, up, 3 * cols) == 0) continue;
            if (last_row_change > box.y && y - last_row_change < kEnlargedRun) return false;
            last_row_change = y;
            ++row_changes;
            square_rows.push_back(y);
        }
        for (std::size_t x = 1; x < cols; ++x) {
            if (std::memcmp(p + 3 * x, p + 3 * x - 3, 3) != 0) changes[x] = 1;
        }
    }
    std::size_t last = 0;
    int column_changes = 0;
    for (std::size_t x = 1; x < cols; ++x) {
        if (changes[x] == 0) continue;
        if (last > 0 && x - last < static_cast<std::size_t>(kEnlargedRun)) return false;
        last = x;
        ++column_changes;
    }
    if (row_changes < 2 || column_changes < 2) return false;
    // More colours than a palette's: fewer go exact, and as cheaply, with
    // the rest of the page (a glyph of straight strokes is flat in
    // squares too).
    changes[0] = 1;
    pixmap::ColourTable colours(kPaletteColours);
    for (const std::int32_t y : square_rows) {
        const std::uint8_t* p = image.samples(static_cast<std::size_t>(y)) + 3 * static_cast<std::size_t>(box.x);
        for (std::size_t x = 0; x < cols; ++x) {
            if (changes[x] == 0) continue;
            const std::uint8_t pixel[4] = {p[3 * x], p[3 * x + 1], p[3 * x + 2], 0};
            std::uint16_t index = 0;
            if (!colours.index_row(pixel, 1, &index)) return true;
        }
    }
    return false;
}

bool overlap(const PixelBox& a, const PixelBox& b) {
    return a.x < b.x + b.cols && b.x < a.x + a.cols && a.y < b.y + b.rows && b.y < a.y + a.rows;
}

// Whether more than kBusyTile of the pixels of `box` are busy.
bool busy_box(const pixmap::Image& image, const PixelBox& box) {
    std::int64_t busy = 0;
    for (std::int32_t y = box.y; y < box.y + box.rows; ++y) {
        for (std::int32_t x = box.x; x < box.x + box.cols; ++x) {
            const std::uint32_t p = pixel_of(image, x, y);
            const bool l = x > 0 && pixel_of(image, x - 1, y) != p;
            const bool u = y > 0 && pixel_of(image, x, y - 1) != p;
            busy += l || u ? 1 : 0;
        }
    }
    return kBusyTile.denominator * busy > kBusyTile.numerator * std::int64_t{box.cols} * box.rows;
}

// A box grown on one side (0 left, 1 top, 2 right, 3 bottom) to the edge of
// the next tile beyond it and drawn in again, and what it takes in beyond
// its old edge there.
struct Grown {
    PixelBox box;
    PixelBox taken;
};
Grown grown_to_next_tile(const pixmap::Image& image, const PixelBox& box, int side, std::int32_t tile) {
    std::int32_t left = box.x, top = box.y, right = box.x + box.cols, bottom = box.y + box.rows;
    if (side == 0) left = std::max(0, (left - 1) / tile * tile);
    if (side == 1) top = std::max(0, (top - 1) / tile * tile);
    if (side == 2) right = std::min(image.cols, (right + tile) / tile * tile);
    if (side == 3) bottom = std::min(image.rows, (bottom + tile) / tile * tile);
    PixelBox b{left, top, right - left, bottom - top};
    draw_in(image, b);
    const std::int32_t old_right = box.x + box.cols, old_bottom = box.y + box.rows;
    const PixelBox taken[] = {{b.x, b.y, box.x - b.x, b.rows},
                              {b.x, b.y, b.cols, box.y - b.y},
                              {old_right, b.y, b.x + b.cols - old_right, b.rows},
                              {b.x, old_bottom, b.cols, b.y + b.rows - old_bottom}};
    return {b, taken[side]};
}

bool contains(const PixelBox& outer, const PixelBox& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.cols <= outer.x + outer.cols &&
           inner.y + inner.rows <= outer.y + outer.rows;
}

// The photographs' boxes grown, the largest first, side by side, where a
// box's edge is a tile's and the photograph goes on into the next tile,
// which the tiles' rule left out for the paper it holds: to the next
// tile's edge and drawn in again, where what it takes in is busy (the
// photograph's, not text beside it) and it overlaps no other box but those
// it then holds whole (a photograph's first or last rows, a box of their
// own where their tiles ran otherwise), which go.
void grow_to_photographs(const pixmap::Image& image, std::vector<PixelBox>& boxes, std::int32_t tile) {
    std::sort(boxes.begin(), boxes.end(), [](const PixelBox& a, const PixelBox& b) {
        return std::int64_t{a.cols} * a.rows > std::int64_t{b.cols} * b.rows;
    });
    std::vector<char> gone(boxes.size(), 0);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (gone[i] != 0) continue;
        for (int side = 0; side < 4; ++side) {
            const PixelBox& box = boxes[i];
            const bool tile_edge[] = {box.x % tile == 0 && box.x > 0, box.y % tile == 0 && box.y > 0,
                                      (box.x + box.cols) % tile == 0 && box.x + box.cols < image.cols,
                                      (box.y + box.rows) % tile == 0 && box.y + box.rows < image.rows};
            if (!tile_edge[side]) continue;
            const auto [grown, taken] = grown_to_next_tile(image, box, side, tile);
            if (taken.cols <= 0 || taken.rows <= 0) continue;
            bool clear = true;
            for (std::size_t j = 0; j < boxes.size() && clear; ++j) {
                if (j == i || gone[j] != 0) continue;
                clear = !overlap(grown, boxes[j]) || contains(grown, boxes[j]);
            }
            if (!clear || !busy_box(image, taken)) continue;
            boxes[i] = grown;
            for (std::size_t j = 0; j < boxes.size(); ++j) {
                if (j != i && gone[j] == 0 && contains(grown, boxes[j])) gone[j] = 1;
            }
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (gone[i] == 0) boxes[kept++] = boxes[i];
    }
    boxes.resize(kept);
}

// A box flat in squares grown, side by side, to the next tile's edge and
// drawn in again where it stays so and clear of `others`: to the scaled
// image's own edges, whose tiles take in the paper beside it.
void grow_in_squares(const pixmap::Image& image, PixelBox& box, std::int32_t tile,
                     const std::vector<PixelBox>& others) {
    for (int side = 0; side < 4; ++side) {
        const PixelBox b = grown_to_next_tile(image, box, side, tile).box;
        const bool apart = std::none_of(others.begin(), others.end(), [&](const PixelBox& o) { return overlap(b, o); });
        if (b.cols > 0 && b.rows > 0 && apart && flat_in_squares(image, b)) box = b;
    }
}

}  // namespace

std::int32_t photo_tile(int dpi) { return std::max(8, (dpi * 32 / 600 + 7) / 8 * 8); }

PhotoMap find_photographs(const pixmap::Image& image, std::int32_t tile) {
    PhotoMap map;
    map.tile = tile;
    if (image.cols < 2 || image.rows < 1 || image.too_many_colours || tile < 1) return map;
    const std::int32_t across = (image.cols + tile - 1) / tile, down = (image.rows + tile - 1) / tile;
    const auto at = [across](std::int32_t tx, std::int32_t ty) {
        return static_cast<std::size_t>(ty) * static_cast<std::size_t>(across) + static_cast<std::size_t>(tx);
    };
    std::vector<std::uint32_t> busy(static_cast<std::size_t>(across) * static_cast<std::size_t>(down), 0);
    std::vector<std::uint32_t> row(static_cast<std::size_t>(across), 0), left(row);
    // Squares are looked for on pages of samples, a row of tiles at a time.
    const bool squares = image.holds_samples && tile <= kWidestSquaresTile;
    std::vector<TileSquares> band(squares ? static_cast<std::size_t>(across) : 0);
    // Per tile: flat in squares (or flat), and whether it changes both ways.
    std::vector<char> in_squares(busy.size(), 0), changes(busy.size(), 0);
    // Per tile of the row of tiles: busy already, whatever its other rows
    // hold (a photograph's, nothing more to count).
    std::vector<char> decided(static_cast<std::size_t>(across), 0);
    BusyCounter counter(image, tile);
    const auto busy_enough = [&](std::int32_t tx, std::int32_t ty, std::uint32_t count) {
        const std::int64_t w = std::min(tile, image.cols - tx * tile), h = std::min(tile, image.rows - ty * tile);
        return kBusyTile.denominator * std::int64_t{count} > kBusyTile.numerator * w * h;
    };
    for (std::int32_t y = 0; y < image.rows; ++y) {
        const std::int32_t ty = y / tile;
        if (y % tile == 0) {
            std::fill(decided.begin(), decided.end(), 0);
            // A row that repeats the one before takes the last row's counts,
            // which left out the tiles decided then: counted afresh.
            if (image.repeats_previous(static_cast<std::size_t>(y))) {
                counter.count(static_cast<std::size_t>(y), row, left, nullptr, decided);
            }
        }
        const bool repeats = image.repeats_previous(static_cast<std::size_t>(y));
        if (!repeats) counter.count(static_cast<std::size_t>(y), row, left, squares ? band.data() : nullptr, decided);
        const std::vector<std::uint32_t>& counts = repeats ? left : row;
        for (std::int32_t tx = 0; tx < across; ++tx) {
            if (decided[static_cast<std::size_t>(tx)] != 0) continue;
            std::uint32_t& count = busy[at(tx, ty)];
            count += counts[static_cast<std::size_t>(tx)];
            if (busy_enough(tx, ty, count)) decided[static_cast<std::size_t>(tx)] = 1;
        }
        if (!squares || ((y + 1) % tile != 0 && y + 1 != image.rows)) continue;
        counter.take_column_changes(band.data());
        for (std::int32_t tx = 0; tx < across; ++tx) {
            TileSquares& sq = band[static_cast<std::size_t>(tx)];
            in_squares[at(tx, y / tile)] =
                bits_apart(sq.rows, kEnlargedRun) && bits_apart(sq.cols, kEnlargedRun) ? 1 : 0;
            changes[at(tx, y / tile)] = sq.rows != 0 && sq.cols != 0 ? 1 : 0;
            sq = {};
        }
    }
    std::vector<char> photo(busy.size(), 0);
    for (std::int32_t ty = 0; ty < down; ++ty) {
        for (std::int32_t tx = 0; tx < across; ++tx) {
            photo[at(tx, ty)] = busy_enough(tx, ty, busy[at(tx, ty)]) ? 1 : 0;
            if (photo[at(tx, ty)] != 0) in_squares[at(tx, ty)] = 0;
        }
    }
    map.whole_page = std::all_of(photo.begin(), photo.end(), [](char p) { return p != 0; });
    if (map.whole_page) return map;
    for (const TileRect& r : tile_rectangles(photo, across, down)) {
        const PixelBox box = box_of(image, r, tile);
        if (box.cols > 0 && box.rows > 0) map.boxes.push_back(box);
    }
    grow_to_photographs(image, map.boxes, tile);
    sort_boxes(map.boxes);
    if (!squares) return map;
    // Scaled images: rectangles of tiles flat in squares (paper among them)
    // that hold some that change, drawn in, checked whole, and grown to
    // the image's edges.
    for (const TileRect& r : tile_rectangles(in_squares, across, down)) {
        bool any = false;
        for (std::int32_t ty = r.top; ty < r.bottom && !any; ++ty) {
            for (std::int32_t tx = r.from; tx < r.to && !any; ++tx) any = changes[at(tx, ty)] != 0;
        }
        if (!any) continue;
        PixelBox box = box_of(image, r, tile);
        if (box.cols <= 0 || box.rows <= 0 || !flat_in_squares(image, box)) continue;
        grow_in_squares(image, box, tile, map.enlarged);
        if (std::none_of(map.enlarged.begin(), map.enlarged.end(),
                         [&](const PixelBox& other) { return overlap(box, other); })) {
            map.enlarged.push_back(box);
        }
    }
    sort_boxes(map.enlarged);
    return map;
}

// Runs across each row and down each column, each followed out from three
// pixels of one colour at a multiple of 3 from where the pass starts (a
// run of kStrokeRun, 5, holds three such) to its ends: the first and third
// are compared first, which in a photograph scaled up two-fold (each of
// its pixels 2 x 2 of the page's) lie in different pixels of it. Runs are
// followed kStrokeRun - 1 pixels past the box, so that a run of the box's
// edge pixels that goes on outside counts. The rows are swept once, each
// made words (row_keys) as it comes.
StrokeMask strokes_in(const pixmap::Image& image, const PixelBox& box) {
    static_assert(kStrokeRun >= 5, "a run of 5 holds three of its pixels from a multiple of 3");
    const auto cols = static_cast<std::size_t>(box.cols);
    const std::size_t words = (cols + 63) / 64;
    StrokeMask mask{box, words, std::vector<std::uint64_t>(words * static_cast<std::size_t>(box.rows), 0),
                    std::vector<char>(static_cast<std::size_t>(box.rows), 0)};
    const std::int32_t reach = kStrokeRun - 1;
    const std::int32_t left = std::max(box.x - reach, 0), right = std::min(box.x + box.cols + reach, image.cols);
    const std::int32_t top = std::max(box.y - reach, 0), bottom = std::min(box.y + box.rows + reach, image.rows);
    const auto row_of = [&](std::int32_t y) { return image.samples(static_cast<std::size_t>(y)); };
    // Pixel x of a row of samples as one word, as row_keys() makes it.
    const auto key = [](const std::uint8_t* row, std::int32_t x) {
        const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
        return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
    };
    // Whether a run of `colour` stands out from the pixel beyond its end
    // (`beyond`: none past the image's edge): a primary kStrokeContrast
    // or more apart, or the same colour, where the run goes on past the
    // pixels looked at (past the photograph).
    const auto stands_out = [](std::uint32_t colour, std::optional<std::uint32_t> beyond) {
        if (!beyond || *beyond == colour) return true;
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = static_cast<int>((colour >> shift) & 0xFF) - static_cast<int>((*beyond >> shift) & 0xFF);
            if (d >= kStrokeContrast || -d >= kStrokeContrast) return true;
        }
        return false;
    };
    // Pixels [from, to) of row y, as far as they are the box's.
    const auto mark_run = [&](std::int32_t from, std::int32_t to, std::int32_t y) {
        from = std::max(from, box.x) - box.x;
        to = std::min(to, box.x + box.cols) - box.x;
        if (from >= to) return;
        std::uint64_t* row = mask.bits.data() + static_cast<std::size_t>(y - box.y) * words;
        for (std::int32_t c = from; c < to;) {
            const int bit = c & 63;
            const int n = std::min(64 - bit, to - c);
            row[c >> 6] |= (n == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << n) - 1)) << bit;
            c += n;
        }
        mask.row_marks[static_cast<std::size_t>(y - box.y)] = 1;
    };
    // The words of the last rows swept, columns [left, right): enough for
    // a run found down to look back to where it starts.
    constexpr std::int32_t kKept = 6;
    const auto width = static_cast<std::size_t>(right - left);
    std::vector<std::uint32_t> keyed(kKept * width);
    const auto keys_of = [&](std::int32_t y) { return keyed.data() + static_cast<std::size_t>(y % kKept) * width; };
    // Across row y: where three pixels from a multiple of 3 may be one
    // colour, then each such in turn.
    const auto across = [&](std::int32_t y) {
        const std::uint32_t* k = keys_of(y) - left;  // indexed by column
        const std::uint8_t* p = row_of(y);
        const auto pixel_at = [&](std::int32_t x) -> std::optional<std::uint32_t> {
            if (x < 0 || x >= image.cols) return std::nullopt;
            return key(p, x);
        };
        std::int32_t resume = left;  // where the last run found ends
        for (std::int32_t m = left; m + 2 < right; m += 3) {
            const std::uint32_t colour = k[m];
            if (k[m + 2] != colour || k[m + 1] != colour || m < resume) continue;
            std::int32_t start = m, end = m + 3;
            while (start > left && k[start - 1] == colour) --start;
            while (end < right && k[end] == colour) ++end;
            if (end - start >= kStrokeRun &&
                (stands_out(colour, pixel_at(start - 1)) || stands_out(colour, pixel_at(end)))) {
                mark_run(start, end, y);
            }
            resume = end;
        }
    };
    // Down: a run is found from rows m to m + 2 (m a multiple of 3 from the
    // top) once they are swept, looked back to where it starts, then kept
    // open, row by row, until a row ends it. Per column of the box: where
    // the run found last in it ends (or will: none is found while one is
    // open), and the open run's first row and colour.
    std::vector<std::int32_t> followed_to(cols, top);
    struct OpenRun {
        std::size_t column;
        std::int32_t start;
        std::uint32_t colour;
    };
    std::vector<OpenRun> open, still_open;
    std::vector<std::uint8_t> same(cols + 8, 0);  // per column: rows m and m + 2 alike
    // Column x's pixel of row y (none past the image), from the rows kept
    // where it is one of them.
    const auto pixel_at = [&](std::int32_t x, std::int32_t y, std::int32_t swept) -> std::optional<std::uint32_t> {
        if (y < 0 || y >= image.rows) return std::nullopt;
        if (y <= swept && y > swept - kKept) return keys_of(y)[x - left];
        return key(row_of(y), x);
    };
    const auto close = [&](const OpenRun& run, std::int32_t end, std::int32_t swept) {
        const std::int32_t x = box.x + static_cast<std::int32_t>(run.column);
        followed_to[run.column] = end;
        if (end - run.start < kStrokeRun || (!stands_out(run.colour, pixel_at(x, run.start - 1, swept)) &&
                                             !stands_out(run.colour, pixel_at(x, end, swept)))) {
            return;
        }
        for (std::int32_t y = std::max(run.start, box.y); y < std::min(end, box.y + box.rows); ++y) {
            mark_run(x, x + 1, y);
        }
    };
    // The open runs, row y swept: those it ends closed.
    const auto go_on = [&](std::int32_t y) {
        const std::uint32_t* k = keys_of(y) + (box.x - left);
        still_open.clear();
        for (const OpenRun& run : open) {
            if (k[run.column] == run.colour) {
                still_open.push_back(run);
            } else {
                close(run, y, y);
            }
        }
        std::swap(open, still_open);
    };
    const auto find_down = [&](std::int32_t m) {
        const std::int32_t swept = m + 2;
        const std::uint32_t* first = keys_of(m) + (box.x - left);
        const std::uint32_t* next = keys_of(m + 1) + (box.x - left);
        const std::uint32_t* third = keys_of(m + 2) + (box.x - left);
        for (std::size_t c = 0; c < cols; ++c) same[c] = first[c] == third[c] ? 1 : 0;
        for (std::size_t c0 = 0; c0 < cols; c0 += 8) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, same.data() + c0, 8);
            if (eight == 0) continue;
            for (std::size_t c = c0; c < std::min(c0 + 8, cols); ++c) {
                const std::uint32_t colour = first[c];
                if (same[c] == 0 || next[c] != colour || m < followed_to[c]) continue;
                const std::int32_t x = box.x + static_cast<std::int32_t>(c);
                std::int32_t start = m;
                while (start > top && pixel_at(x, start - 1, swept) == colour) --start;
                followed_to[c] = bottom;  // open
                open.push_back({c, start, colour});
            }
        }
    };
    // A row that repeats the one before (a photograph scaled up has every
    // other row so) has its words, and its runs across, again.
    for (std::int32_t y = top; y < bottom; ++y) {
        const bool again = y > top && image.repeats_previous(static_cast<std::size_t>(y));
        if (again) {
            std::memcpy(keys_of(y), keys_of(y - 1), width * sizeof(std::uint32_t));
        } else {
            row_keys(row_of(y) + 3 * static_cast<std::size_t>(left), width, keys_of(y));
        }
        if (y > box.y && y < box.y + box.rows && again) {
            const auto at = static_cast<std::size_t>(y - box.y);
            std::copy_n(mask.bits.data() + (at - 1) * words, words, mask.bits.data() + at * words);
            mask.row_marks[at] = mask.row_marks[at - 1];
        } else if (y >= box.y && y < box.y + box.rows) {
            across(y);
        }
        go_on(y);
        if (y - 2 >= top && (y - 2 - top) % 3 == 0) find_down(y - 2);
    }
    for (const OpenRun& run : open) close(run, bottom, bottom - 1);
    return mask;
}

}  // namespace pcl
