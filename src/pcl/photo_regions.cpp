#include "pcl/photo_regions.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

namespace pcl {

namespace {

// Per tile of row `y`: how many of its pixels differ from the pixel to
// their left or the one above (`busy`), and from the one to their left
// (`left`, which is all a row that repeats the row above differs by).
void count_busy_row(const pixmap::Image& image, std::size_t y, std::int32_t tile, std::vector<std::uint32_t>& busy,
                    std::vector<std::uint32_t>& left) {
    const auto cols = static_cast<std::size_t>(image.cols);
    const auto t = static_cast<std::size_t>(tile);
    // Tile by tile, so that no pixel finds its tile by a division.
    for (std::size_t tx = 0, from = 0; from < cols; ++tx, from += t) {
        const std::size_t to = std::min(from + t, cols);
        std::uint32_t l_count = 0, busy_count = 0;
        if (image.holds_samples) {
            const std::uint8_t* p = image.samples(y);
            const std::uint8_t* up = y > 0 ? image.samples(y - 1) : p;
            // A pixel read as a word takes in the next pixel's first byte:
            // all but the row's last, which is compared byte by byte.
            const std::size_t words = std::min(to, cols - 1);
            std::uint32_t left_key = from > 0 ? pixmap::pixel_key(p + 3 * from - 3) : 0;
            for (std::size_t x = from; x < words; ++x) {
                const std::uint32_t key = pixmap::pixel_key(p + 3 * x);
                const bool l = x > 0 && key != left_key;
                const bool u = key != pixmap::pixel_key(up + 3 * x);
                left_key = key;
                l_count += l ? 1 : 0;
                busy_count += l || u ? 1 : 0;
            }
            for (std::size_t x = words; x < to; ++x) {
                const bool l = x > 0 && std::memcmp(p + 3 * x, p + 3 * x - 3, 3) != 0;
                const bool u = std::memcmp(p + 3 * x, up + 3 * x, 3) != 0;
                l_count += l ? 1 : 0;
                busy_count += l || u ? 1 : 0;
            }
        } else {
            const std::uint16_t* p = image.indices(y);
            const std::uint16_t* up = y > 0 ? image.indices(y - 1) : p;
            for (std::size_t x = from; x < to; ++x) {
                const bool l = x > 0 && p[x] != p[x - 1];
                const bool u = p[x] != up[x];
                l_count += l ? 1 : 0;
                busy_count += l || u ? 1 : 0;
            }
        }
        left[tx] = l_count;
        busy[tx] = busy_count;
    }
}

// Whether the pixels of row `y` from column `x` on, `cols` of them, are
// all one colour; `step` 1 for a row, the image's width for a column.
bool one_colour(const pixmap::Image& image, std::int32_t x, std::int32_t y, std::int32_t n, bool down) {
    const auto sample = [&](std::int32_t i) {
        const auto px = static_cast<std::size_t>(down ? x : x + i), py = static_cast<std::size_t>(down ? y + i : y);
        if (image.holds_samples) {
            const std::uint8_t* p = image.samples(py) + 3 * px;
            return static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
        }
        return static_cast<std::uint32_t>(image.indices(py)[px]);
    };
    const std::uint32_t first = sample(0);
    for (std::int32_t i = 1; i < n; ++i) {
        if (sample(i) != first) return false;
    }
    return true;
}

// A box of tiles drawn in to the photograph it holds: rows and columns of
// one colour at its edges (the paper beside the photograph) left to the
// rest of the page, so that its edge is the photograph's own.
void draw_in(const pixmap::Image& image, PixelBox& box) {
    while (box.rows > 0 && one_colour(image, box.x, box.y, box.cols, false)) {
        ++box.y;
        --box.rows;
    }
    while (box.rows > 0 && one_colour(image, box.x, box.y + box.rows - 1, box.cols, false)) --box.rows;
    while (box.cols > 0 && one_colour(image, box.x, box.y, box.rows, true)) {
        ++box.x;
        --box.cols;
    }
    while (box.cols > 0 && one_colour(image, box.x + box.cols - 1, box.y, box.rows, true)) --box.cols;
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
    for (std::int32_t y = 0; y < image.rows; ++y) {
        const bool repeats = image.repeats_previous(static_cast<std::size_t>(y));
        if (!repeats) count_busy_row(image, static_cast<std::size_t>(y), tile, row, left);
        const std::vector<std::uint32_t>& counts = repeats ? left : row;
        for (std::int32_t tx = 0; tx < across; ++tx) busy[at(tx, y / tile)] += counts[static_cast<std::size_t>(tx)];
    }
    std::vector<char> photo(busy.size(), 0);
    for (std::int32_t ty = 0; ty < down; ++ty) {
        for (std::int32_t tx = 0; tx < across; ++tx) {
            const std::int64_t w = std::min(tile, image.cols - tx * tile), h = std::min(tile, image.rows - ty * tile);
            photo[at(tx, ty)] =
                kBusyTile.denominator * std::int64_t{busy[at(tx, ty)]} > kBusyTile.numerator * w * h ? 1 : 0;
        }
    }
    map.whole_page = std::all_of(photo.begin(), photo.end(), [](char p) { return p != 0; });
    if (map.whole_page) return map;
    // Only tiles within a 2 x 2 square of photographs' tiles stay one: each
    // such square's four tiles are kept.
    const auto is_photo = [&](std::int32_t tx, std::int32_t ty) { return photo[at(tx, ty)] != 0; };
    std::vector<char> kept(photo.size(), 0);
    for (std::int32_t ty = 0; ty + 1 < down; ++ty) {
        for (std::int32_t tx = 0; tx + 1 < across; ++tx) {
            if (!is_photo(tx, ty) || !is_photo(tx + 1, ty) || !is_photo(tx, ty + 1) || !is_photo(tx + 1, ty + 1)) {
                continue;
            }
            kept[at(tx, ty)] = kept[at(tx + 1, ty)] = kept[at(tx, ty + 1)] = kept[at(tx + 1, ty + 1)] = 1;
        }
    }
    // Runs of kept tiles in each row of tiles, a run continuing the
    // rectangle above it that spans the same tiles.
    struct Open {
        std::int32_t from, to, top, bottom;  // tiles: [from, to) x [top, bottom)
    };
    std::vector<Open> open, closed;
    for (std::int32_t ty = 0; ty <= down; ++ty) {
        std::vector<Open> next;
        for (std::int32_t tx = 0; ty < down && tx < across;) {
            if (kept[at(tx, ty)] == 0) {
                ++tx;
                continue;
            }
            std::int32_t end = tx;
            while (end < across && kept[at(end, ty)] != 0) ++end;
            const auto above =
                std::find_if(open.begin(), open.end(), [&](const Open& o) { return o.from == tx && o.to == end; });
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
    for (const Open& o : closed) {
        const std::int32_t x = o.from * tile, y = o.top * tile;
        PixelBox box{x, y, std::min(o.to * tile, image.cols) - x, std::min(o.bottom * tile, image.rows) - y};
        draw_in(image, box);
        if (box.cols > 0 && box.rows > 0) map.boxes.push_back(box);
    }
    std::sort(map.boxes.begin(), map.boxes.end(),
              [](const PixelBox& a, const PixelBox& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return map;
}

// One pass of runs: across each row, and down each column (a run's rows
// marked as it ends); runs are followed kStrokeRun - 1 pixels past the
// box, so that a run of the box's edge pixels that goes on outside counts.
StrokeMask strokes_in(const pixmap::Image& image, const PixelBox& box) {
    const auto cols = static_cast<std::size_t>(box.cols);
    StrokeMask mask{box, std::vector<bool>(cols * static_cast<std::size_t>(box.rows)),
                    std::vector<char>(static_cast<std::size_t>(box.rows), 0)};
    const std::int32_t reach = kStrokeRun - 1;
    const std::int32_t left = std::max(box.x - reach, 0), right = std::min(box.x + box.cols + reach, image.cols);
    const std::int32_t top = std::max(box.y - reach, 0), bottom = std::min(box.y + box.rows + reach, image.rows);
    // Pixel x of a row of samples as one word: read as a word, but for the
    // row's last pixel, whose word would take in a byte past the row.
    const std::int32_t last = image.cols - 1;
    const auto key = [last](const std::uint8_t* row, std::int32_t x) {
        const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
        if (x < last) return pixmap::pixel_key(p);
        return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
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
        from = std::max(from, box.x);
        to = std::min(to, box.x + box.cols);
        if (from >= to) return;
        const std::size_t row = static_cast<std::size_t>(y - box.y) * cols;
        for (std::int32_t x = from; x < to; ++x) mask.bits[row + static_cast<std::size_t>(x - box.x)] = true;
        mask.row_marks[static_cast<std::size_t>(y - box.y)] = 1;
    };
    // Across.
    for (std::int32_t y = box.y; y < box.y + box.rows; ++y) {
        const std::uint8_t* p = image.samples(static_cast<std::size_t>(y));
        const auto pixel_at = [&](std::int32_t x) -> std::optional<std::uint32_t> {
            if (x < 0 || x >= image.cols) return std::nullopt;
            return key(p, x);
        };
        const auto end_run = [&](std::int32_t start, std::int32_t end, std::uint32_t colour) {
            if (end - start < kStrokeRun) return;
            if (stands_out(colour, pixel_at(start - 1)) || stands_out(colour, pixel_at(end))) mark_run(start, end, y);
        };
        std::int32_t start = left;  // of the run the pixels so far end in
        std::uint32_t colour = key(p, left);
        for (std::int32_t x = left + 1; x < right; ++x) {
            const std::uint32_t k = key(p, x);
            if (k == colour) continue;
            end_run(start, x, colour);
            start = x;
            colour = k;
        }
        end_run(start, right, colour);
    }
    // Down: each column's run so far starts at run_top.
    std::vector<std::int32_t> run_top(cols, top);
    const auto pixel_at = [&](std::int32_t x, std::int32_t y) -> std::optional<std::uint32_t> {
        if (y < 0 || y >= image.rows) return std::nullopt;
        return key(image.samples(static_cast<std::size_t>(y)), x);
    };
    const auto close = [&](std::int32_t x, std::int32_t end) {
        const std::int32_t first = run_top[static_cast<std::size_t>(x - box.x)];
        if (end - first < kStrokeRun) return;
        const std::uint32_t colour = key(image.samples(static_cast<std::size_t>(first)), x);
        if (!stands_out(colour, pixel_at(x, first - 1)) && !stands_out(colour, pixel_at(x, end))) return;
        for (std::int32_t y = std::max(first, box.y); y < std::min(end, box.y + box.rows); ++y) mark_run(x, x + 1, y);
    };
    for (std::int32_t y = top + 1; y < bottom; ++y) {
        const std::uint8_t* p = image.samples(static_cast<std::size_t>(y));
        const std::uint8_t* up = image.samples(static_cast<std::size_t>(y - 1));
        if (p == up) continue;  // a repeated row continues every run
        for (std::int32_t x = box.x; x < box.x + box.cols; ++x) {
            if (key(p, x) == key(up, x)) continue;
            close(x, y);
            run_top[static_cast<std::size_t>(x - box.x)] = y;
        }
    }
    for (std::int32_t x = box.x; x < box.x + box.cols; ++x) close(x, bottom);
    return mask;
}

}  // namespace pcl
