#include "pcl/photo_regions.hpp"

#include <algorithm>
#include <cstring>

namespace pcl {

namespace {

// Per tile of row `y`: how many of its pixels differ from the pixel to
// their left or the one above (`busy`), and from the one to their left
// (`left`, which is all a row that repeats the row above differs by).
void count_busy_row(const pixmap::Image& image, std::size_t y, std::int32_t tile, std::vector<std::uint32_t>& busy,
                    std::vector<std::uint32_t>& left) {
    std::fill(busy.begin(), busy.end(), 0);
    std::fill(left.begin(), left.end(), 0);
    const auto cols = static_cast<std::size_t>(image.cols);
    const auto t = static_cast<std::size_t>(tile);
    if (image.holds_samples) {
        const std::uint8_t* p = image.samples(y);
        const std::uint8_t* up = y > 0 ? image.samples(y - 1) : p;
        for (std::size_t x = 0; x < cols; ++x) {
            const bool l = x > 0 && std::memcmp(p + 3 * x, p + 3 * x - 3, 3) != 0;
            const bool u = std::memcmp(p + 3 * x, up + 3 * x, 3) != 0;
            left[x / t] += l ? 1 : 0;
            busy[x / t] += l || u ? 1 : 0;
        }
    } else {
        const std::uint16_t* p = image.indices(y);
        const std::uint16_t* up = y > 0 ? image.indices(y - 1) : p;
        for (std::size_t x = 0; x < cols; ++x) {
            const bool l = x > 0 && p[x] != p[x - 1];
            const bool u = p[x] != up[x];
            left[x / t] += l ? 1 : 0;
            busy[x / t] += l || u ? 1 : 0;
        }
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
            photo[at(tx, ty)] = 5 * std::int64_t{busy[at(tx, ty)]} > 2 * w * h ? 1 : 0;
        }
    }
    map.whole_page = std::all_of(photo.begin(), photo.end(), [](char p) { return p != 0; });
    if (map.whole_page) return map;
    // Only tiles within a 2 x 2 square of photographs' tiles stay one.
    const auto is_photo = [&](std::int32_t tx, std::int32_t ty) {
        return tx >= 0 && ty >= 0 && tx < across && ty < down && photo[at(tx, ty)] != 0;
    };
    std::vector<char> kept(photo.size(), 0);
    for (std::int32_t ty = 0; ty < down; ++ty) {
        for (std::int32_t tx = 0; tx < across; ++tx) {
            for (int dy = -1; dy <= 0 && kept[at(tx, ty)] == 0; ++dy) {
                for (int dx = -1; dx <= 0; ++dx) {
                    if (is_photo(tx + dx, ty + dy) && is_photo(tx + dx + 1, ty + dy) && is_photo(tx + dx, ty + dy + 1) &&
                        is_photo(tx + dx + 1, ty + dy + 1)) {
                        kept[at(tx, ty)] = 1;
                        break;
                    }
                }
            }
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
            const auto above = std::find_if(open.begin(), open.end(),
                                            [&](const Open& o) { return o.from == tx && o.to == end; });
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
        map.boxes.push_back({x, y, std::min(o.to * tile, image.cols) - x, std::min(o.bottom * tile, image.rows) - y});
    }
    std::sort(map.boxes.begin(), map.boxes.end(),
              [](const PixelBox& a, const PixelBox& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return map;
}

bool is_stroke_pixel(const pixmap::Image& image, std::size_t x, std::size_t y) {
    const auto cols = static_cast<std::size_t>(image.cols), rows = static_cast<std::size_t>(image.rows);
    const std::uint8_t* p = image.samples(y) + 3 * x;
    if (p[0] == 255 && p[1] == 255 && p[2] == 255) return false;
    const auto same = [p](const std::uint8_t* q) { return std::memcmp(p, q, 3) == 0; };
    const auto run = static_cast<std::size_t>(kStrokeRun);
    std::size_t across = 1;
    for (std::size_t k = 1; k < run && x >= k && same(p - 3 * k); ++k) ++across;
    for (std::size_t k = 1; k < run && x + k < cols && across < run && same(p + 3 * k); ++k) ++across;
    if (across >= run) return true;
    std::size_t down = 1;
    for (std::size_t k = 1; k < run && y >= k && same(image.samples(y - k) + 3 * x); ++k) ++down;
    for (std::size_t k = 1; k < run && y + k < rows && down < run && same(image.samples(y + k) + 3 * x); ++k) ++down;
    return down >= run;
}

}  // namespace pcl
