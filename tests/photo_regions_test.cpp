// Where a page's photographs are: small pages of noise (a photograph's
// pixels, each unlike its neighbour) and of text-like strokes on white, on
// a grid of 16-pixel tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pcl/photo_regions.hpp"
#include "pixmap/ppm_reader.hpp"
#include "support/images.hpp"
#include "support/memory_streams.hpp"

namespace {

using test_support::Pixel;
using Painter = std::function<bool(int x, int y)>;  // whether a pixel is a photograph's

constexpr int kTile = 16;

// A page of `cols` x `rows`: noise where `photo` says, elsewhere white with
// a black stroke two pixels high every eight rows (text, in runs), or
// plain white paper.
pixmap::Image page(int cols, int rows, const Painter& photo, bool text = true) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<unsigned> sample(0, 255);
    test_support::Image image{cols, rows, 255, {}};
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            if (photo(x, y)) {
                image.pixels.push_back({sample(rng), sample(rng), sample(rng)});
            } else {
                const bool stroke = text && y % 8 < 2 && x % 24 < 18;
                image.pixels.push_back(stroke ? Pixel{0, 0, 0} : Pixel{255, 255, 255});
            }
        }
    }
    test_support::BytesInput bytes(test_support::raw_ppm(image));
    pixmap::PpmReader reader(bytes.input());
    pixmap::PpmRows source(reader);
    return pixmap::read_image(source, {1024, true, true});
}

Painter within(int left, int top, int right, int bottom) {
    return [=](int x, int y) { return x >= left && x < right && y >= top && y < bottom; };
}

std::string boxes_of(const std::vector<pcl::PixelBox>& boxes) {
    std::string out;
    for (const pcl::PixelBox& b : boxes) {
        if (!out.empty()) out += ' ';
        out += std::to_string(b.x);
        out += ',';
        out += std::to_string(b.y);
        out += ' ';
        out += std::to_string(b.cols);
        out += 'x';
        out += std::to_string(b.rows);
    }
    return out.empty() ? "none" : out;
}

std::string boxes_of(const pcl::PhotoMap& map) { return map.whole_page ? "the whole page" : boxes_of(map.boxes); }

TEST(PhotoRegions, PhotographsAreFoundTileByTile) {
    struct Case {
        const char* name;
        int cols, rows;
        Painter photo;
        const char* boxes;
        bool text = true;
    };
    const Case cases[] = {
        {"a photograph beside text", 256, 128, within(0, 0, 128, 128), "0,0 128x128"},
        {"nothing but a photograph", 96, 64, within(0, 0, 96, 64), "the whole page"},
        {"text alone", 256, 128, within(0, 0, 0, 0), "none"},
        {"a lone busy tile in text stays text", 256, 128, within(64, 32, 80, 48), "none"},
        {"a strip one tile wide stays text", 256, 128, within(64, 0, 80, 128), "none"},
        // Tiles mostly a photograph's are the photograph's, drawn in to it
        // where paper of one colour is beside it (here below and right of
        // it: text's strokes run above and left of it).
        {"a photograph off the tiles' grid", 256, 128, within(4, 4, 140, 124), "0,0 140x124"},
        // On plain paper: its own edges, its box grown into the tiles it
        // runs on into.
        {"a photograph off the grid on plain paper: its own edges", 256, 128, within(3, 5, 133, 119), "3,5 130x114",
         false},
        {"the same photograph twice, at two places", 256, 160,
         [](int x, int y) { return within(0, 0, 64, 64)(x, y) || within(160, 96, 224, 160)(x, y); },
         "0,0 64x64 160,96 64x64"},
        {"an L of photograph: two rectangles", 256, 128,
         [](int x, int y) { return within(0, 0, 128, 64)(x, y) || within(0, 64, 64, 128)(x, y); },
         "0,0 128x64 0,64 64x64"},
        // A page whose size is not a whole number of tiles: the last tiles
        // are as large as the page lets them be.
        {"a photograph at the page's ragged edge", 250, 120, within(160, 0, 250, 120), "160,0 90x120"},
    };
    for (const Case& c : cases) {
        const pixmap::Image image = page(c.cols, c.rows, c.photo, c.text);
        EXPECT_EQ(boxes_of(pcl::find_photographs(image, kTile)), c.boxes) << c.name;
    }
}

// What each kind of content is taken for, by the rules of photo_rules.hpp:
// continuous tone (noise, a gradient that changes every pixel, an image
// scaled up to 4 x 4 pixels a pixel) is busy; text, flat colour and an
// image scaled up further (only a square's first row and column differ)
// are not.
TEST(PhotoRegions, WhatEachKindOfContentIsTakenFor) {
    using Colour = std::function<Pixel(int x, int y)>;
    const auto image_of = [](int cols, int rows, const Colour& colour) {
        test_support::Image image{cols, rows, 255, {}};
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < cols; ++x) image.pixels.push_back(colour(x, y));
        }
        test_support::BytesInput bytes(test_support::raw_ppm(image));
        pixmap::PpmReader reader(bytes.input());
        pixmap::PpmRows source(reader);
        return pixmap::read_image(source, {1024, true, true});
    };
    const auto hash = [](int x, int y) {
        return (static_cast<unsigned>(x) * 73856093U ^ static_cast<unsigned>(y) * 19349663U) % 251;
    };
    struct Case {
        const char* name;
        Colour colour;
        const char* taken_for;
    };
    const Case cases[] = {
        {"noise", [&](int x, int y) { return Pixel{hash(x, y), hash(y, x), hash(x + 7, y)}; }, "the whole page"},
        {"a gradient, a new colour every pixel across",
         [](int x, int y) { return Pixel{static_cast<unsigned>(x), static_cast<unsigned>(y), 128}; }, "the whole page"},
        // Scaled up n-fold, 2n - 1 of a square's n * n pixels are busy:
        // 7/16 fourfold, over 2/5 (but in the page's first tiles, whose
        // first row and column have no pixel above or left of them to
        // differ from); 9/25 fivefold, under it.
        {"an image scaled up fourfold", [&](int x, int y) { return Pixel{hash(x / 4, y / 4), 100, 50}; },
         "16,16 112x112"},
        {"an image scaled up fivefold", [&](int x, int y) { return Pixel{hash(x / 5, y / 5), 100, 50}; }, "none"},
        {"an image scaled up eightfold", [&](int x, int y) { return Pixel{hash(x / 8, y / 8), 100, 50}; }, "none"},
        {"bands of flat colour", [](int, int y) { return Pixel{static_cast<unsigned>(y / 16 * 20), 0, 255}; }, "none"},
        {"text on white",
         [](int x, int y) { return y % 8 < 2 && x % 24 < 18 ? Pixel{0, 0, 0} : Pixel{255, 255, 255}; }, "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(boxes_of(pcl::find_photographs(image_of(128, 128, c.colour), kTile)), c.taken_for) << c.name;
    }
}

// Strokes over a photograph: runs of five or more pixels of one colour,
// white ones too (light text over it), across or down, that stand out from
// a pixel beyond one of their ends, counted with the pixels past the box
// they run on into, so that a line crossing the box's edge stays a stroke
// where it crosses; runs shorter, and flat patches that blend into the
// photograph at both ends, are the photograph's.
TEST(PhotoRegions, StrokesAreRunsOfFiveThatMayRunPastTheBox) {
    std::mt19937 rng(9);
    std::uniform_int_distribution<unsigned> sample(20, 235);
    const pcl::PixelBox box{16, 16, 32, 32};
    test_support::Image image{64, 64, 255, {}};
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool black = (x == 20 && y >= 45 && y < 56)      // down, from inside past the bottom
                               || (y == 30 && x >= 20 && x < 24)   // across, four long
                               || (y == 25 && x >= 46 && x < 53);  // across, from inside past the right
            const bool white = y == 35 && x >= 18 && x < 40;       // across, white
            const bool patch = y == 42 && x >= 24 && x < 32;       // flat, like the pixels beside it
            const bool beside = y == 42 && (x == 23 || x == 32);
            const bool lone = y == 44 && x >= 24 && x < 32;        // flat, unlike the pixel right of it
            const bool before = y == 44 && x == 23;
            image.pixels.push_back(black            ? Pixel{0, 0, 0}
                                   : white          ? Pixel{255, 255, 255}
                                   : patch || lone  ? Pixel{128, 128, 128}
                                   : beside         ? Pixel{150, 110, 170}
                                   : before         ? Pixel{100, 150, 100}
                                                    : Pixel{sample(rng), sample(rng), sample(rng)});
        }
    }
    test_support::BytesInput bytes(test_support::raw_ppm(image));
    pixmap::PpmReader reader(bytes.input());
    pixmap::PpmRows source(reader);
    const pixmap::Image page = pixmap::read_image(source, {1024, true, true});
    ASSERT_TRUE(page.holds_samples);
    const pcl::StrokeMask mask = pcl::strokes_in(page, box);
    const struct {
        const char* name;
        int x, y;
        bool stroke;
    } cases[] = {
        {"a line down that runs on past the box's bottom, 3 of its pixels inside", 20, 47, true},
        {"the same line's first pixel inside", 20, 45, true},
        {"a run of four across", 21, 30, false},
        {"a white line", 25, 35, true},
        {"a line across that runs on past the box's right, 2 of its pixels inside", 47, 25, true},
        {"the photograph itself", 30, 40, false},
        {"a patch of flat colour that blends into the photograph at both its ends", 27, 42, false},
        {"a flat run like the pixel at its left end but not the one at its right", 27, 44, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mask.at(static_cast<std::size_t>(c.x), static_cast<std::size_t>(c.y)), c.stroke) << c.name;
    }
}

// The stroke finder against the rule read plainly: every maximal run of one
// colour across each of the box's rows within 4 pixels either side of it,
// and down each of its columns within 4 rows above and below, of five or
// more pixels that stands out from the pixel beyond one of its ends (a
// primary 64 apart, the same colour, or none past the image). Pages of
// runs of a few colours, 2 to 9 long, over noise, some rows repeating the
// one before, boxes anywhere, touching the page's edges too.
TEST(PhotoRegions, StrokesAreEveryRunTheRuleNames) {
    std::mt19937 rng(17);
    constexpr int kCols = 61, kRows = 53;
    test_support::Image source{kCols, kRows, 255, {}};
    std::uniform_int_distribution<unsigned> sample(0, 255);
    for (int i = 0; i < kCols * kRows; ++i) source.pixels.push_back({sample(rng), sample(rng), sample(rng)});
    const test_support::Pixel inks[] = {{0, 0, 0}, {255, 255, 255}, {200, 30, 30}, {180, 40, 40}};
    std::uniform_int_distribution<int> length(2, 9), ink(0, 3), col(0, kCols - 1), row(0, kRows - 1), way(0, 1);
    for (int n = 0; n < 400; ++n) {
        const int x = col(rng), y = row(rng), len = length(rng), down = way(rng);
        const test_support::Pixel p = inks[ink(rng)];
        for (int i = 0; i < len; ++i) {
            const int px = down != 0 ? x : x + i, py = down != 0 ? y + i : y;
            if (px < kCols && py < kRows)
                source.pixels[static_cast<std::size_t>(py) * kCols + static_cast<std::size_t>(px)] = p;
        }
    }
    // Rows that repeat the one before, as a photograph scaled up has them.
    for (const int y : {1, 10, 11, 12, 30, 31, 52}) {
        std::copy_n(source.pixels.begin() + static_cast<std::ptrdiff_t>(y - 1) * kCols, kCols,
                    source.pixels.begin() + static_cast<std::ptrdiff_t>(y) * kCols);
    }
    test_support::BytesInput bytes(test_support::raw_ppm(source));
    pixmap::PpmReader reader(bytes.input());
    pixmap::PpmRows rows(reader);
    const pixmap::Image page = pixmap::read_image(rows, {1024, true, true});
    ASSERT_TRUE(page.holds_samples);
    const auto at = [&](int x, int y) {
        return source.pixels[static_cast<std::size_t>(y) * kCols + static_cast<std::size_t>(x)];
    };
    const auto same = [](const test_support::Pixel& a, const test_support::Pixel& b) {
        return a.r == b.r && a.g == b.g && a.b == b.b;
    };
    const auto stands_out = [&](const test_support::Pixel& run, int x, int y) {
        if (x < 0 || y < 0 || x >= kCols || y >= kRows) return true;
        const test_support::Pixel b = at(x, y);
        const auto apart = [](unsigned u, unsigned v) { return (u > v ? u - v : v - u) >= 64; };
        return same(run, b) || apart(run.r, b.r) || apart(run.g, b.g) || apart(run.b, b.b);
    };
    std::uniform_int_distribution<int> side(1, 30);
    for (int n = 0; n < 60; ++n) {
        pcl::PixelBox box{col(rng), row(rng), side(rng), side(rng)};
        if (n % 4 == 0) box.x = 0;
        if (n % 5 == 0) box.y = 0;
        box.cols = std::min(box.cols, kCols - box.x);
        box.rows = std::min(box.rows, kRows - box.y);
        std::vector<char> expected(static_cast<std::size_t>(box.cols) * static_cast<std::size_t>(box.rows), 0);
        const auto in_box = [&](int x, int y) {
            return static_cast<std::size_t>(y - box.y) * static_cast<std::size_t>(box.cols) +
                   static_cast<std::size_t>(x - box.x);
        };
        const auto mark = [&](int x, int y) {
            if (x >= box.x && x < box.x + box.cols && y >= box.y && y < box.y + box.rows) expected[in_box(x, y)] = 1;
        };
        const int left = std::max(box.x - 4, 0), right = std::min(box.x + box.cols + 4, kCols);
        const int top = std::max(box.y - 4, 0), bottom = std::min(box.y + box.rows + 4, kRows);
        for (int y = box.y; y < box.y + box.rows; ++y) {
            for (int s = left, e = left; s < right; s = e) {
                while (e < right && same(at(e, y), at(s, y))) ++e;
                if (e - s >= 5 && (stands_out(at(s, y), s - 1, y) || stands_out(at(s, y), e, y))) {
                    for (int x = s; x < e; ++x) mark(x, y);
                }
            }
        }
        for (int x = box.x; x < box.x + box.cols; ++x) {
            for (int s = top, e = top; s < bottom; s = e) {
                while (e < bottom && same(at(x, e), at(x, s))) ++e;
                if (e - s >= 5 && (stands_out(at(x, s), x, s - 1) || stands_out(at(x, s), x, e))) {
                    for (int y = s; y < e; ++y) mark(x, y);
                }
            }
        }
        const pcl::StrokeMask mask = pcl::strokes_in(page, box);
        for (int y = box.y; y < box.y + box.rows; ++y) {
            for (int x = box.x; x < box.x + box.cols; ++x) {
                ASSERT_EQ(mask.at(static_cast<std::size_t>(x), static_cast<std::size_t>(y)),
                          expected[in_box(x, y)] != 0)
                    << "box " << box.x << "," << box.y << " " << box.cols << "x" << box.rows << " at " << x << "," << y;
            }
        }
    }
}

// Images scaled up five-fold and more (a web page's picture on a page of
// 600 dpi) are flat in squares: found whole, to their own edges, wherever
// they lie and whatever their scale's fraction; not in the rows where text
// lies over one, nor where their squares are of few colours (a palette
// sends them exactly), nor scaled up three-fold (continuous tone: a
// photograph).
TEST(PhotoRegions, ImagesScaledUpAreFoundToTheirEdges) {
    // Over 1024 colours: the page is held as its samples, as a page of a
    // photograph is.
    constexpr int kCols = 600, kRows = 480;
    constexpr int kLeft = 37, kTop = 41, kRight = 541, kBottom = 447;  // odd edges
    const auto hash = [](int x, int y) {
        return (static_cast<unsigned>(x) * 73856093U ^ static_cast<unsigned>(y) * 19349663U) % 251;
    };
    struct Case {
        const char* name;
        double scale;
        bool few_colours;
        bool text_over;
        const char* found;   // scaled images
        const char* photos;  // photographs
    };
    const Case cases[] = {
        {"scaled up 5.5-fold", 5.5, false, false, "37,41 504x406", "none"},
        {"scaled up 8.8-fold", 8.8, false, false, "37,41 504x406", "none"},
        // Found above and below the text, whose rows stay with the page.
        {"scaled up 8.8-fold with text over it", 8.8, false, true, "37,41 504x103 37,160 504x287", "none"},
        {"scaled up 8.8-fold, 200 colours", 8.8, true, false, "none", "none"},
        {"scaled up 3-fold", 3.0, false, false, "none", "37,41 504x375 37,416 504x31"},
    };
    for (const Case& c : cases) {
        test_support::Image image{kCols, kRows, 255, {}};
        for (int y = 0; y < kRows; ++y) {
            for (int x = 0; x < kCols; ++x) {
                const bool in = x >= kLeft && x < kRight && y >= kTop && y < kBottom;
                const bool text = c.text_over && y >= 150 && y < 158 && x % 7 < 2 && x > 100 && x < 200;
                const int sx = static_cast<int>((x - kLeft) / c.scale), sy = static_cast<int>((y - kTop) / c.scale);
                if (text) {
                    image.pixels.push_back({0, 0, 0});
                } else if (in) {
                    image.pixels.push_back(c.few_colours ? Pixel{hash(sx, sy) % 200, 90, 40}
                                                         : Pixel{hash(sx, sy), hash(sy, sx), 40});
                } else {
                    image.pixels.push_back({255, 255, 255});
                }
            }
        }
        test_support::BytesInput bytes(test_support::raw_ppm(image));
        pixmap::PpmReader reader(bytes.input());
        pixmap::PpmRows source(reader);
        const pixmap::Image p = pixmap::read_image(source, {1024, true, true});
        const pcl::PhotoMap map = pcl::find_photographs(p, kTile);
        EXPECT_EQ(boxes_of(map.enlarged), c.found) << c.name;
        EXPECT_EQ(boxes_of(map), c.photos) << c.name;
    }
}

TEST(PhotoRegions, TilesScaleWithTheResolution) {
    EXPECT_EQ(pcl::photo_tile(600), 32);
    EXPECT_EQ(pcl::photo_tile(300), 16);
    EXPECT_EQ(pcl::photo_tile(150), 8);
}

}  // namespace
