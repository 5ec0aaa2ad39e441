// The image read whole: colours in order of first appearance, rows that
// repeat the one before, the colour limit, samples held past it, and
// samples scaled to 0-255.
#include "pixmap/image.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.hpp"
#include "support/images.hpp"
#include "support/memory_streams.hpp"

namespace {

// The scale argument overwrites limits.scale_to_255, so setting that field in limits has no effect
// here. The short braces at the calls, such as {9, false}, give the colour limit and whether to
// keep samples beyond it.
pixmap::Image read(const std::string& bytes, pixmap::ImageLimits limits = {}, bool scale = false) {
    test_support::BytesInput bytes_in(bytes);
    base::Input& in = bytes_in.input();
    pixmap::PpmReader reader(in);
    pixmap::PpmRows rows(reader);
    limits.scale_to_255 = scale;
    return pixmap::read_image(rows, limits);
}

// Copies the cols indices that start at indices(y), so rows can be compared by content even where
// two of them share storage.
std::vector<std::uint16_t> row_of(const pixmap::Image& image, std::size_t y) {
    return {image.indices(y), image.indices(y) + image.cols};
}

// Per row, whether it repeats the row before.
std::vector<bool> repeats_of(const pixmap::Image& image) {
    std::vector<bool> repeats;
    for (std::size_t y = 0; y < static_cast<std::size_t>(image.rows); ++y) repeats.push_back(image.repeats_previous(y));
    return repeats;
}

// For images that hold samples, three bytes a pixel. Asking for the rows one at a time writes a
// repeated row out in full, so the result lines up with raster_of.
std::string samples_of(const pixmap::Image& image) {
    const std::size_t row_bytes = 3 * static_cast<std::size_t>(image.cols);
    std::string samples;
    for (std::size_t y = 0; y < static_cast<std::size_t>(image.rows); ++y) {
        samples.append(reinterpret_cast<const char*>(image.samples(y)), row_bytes);
    }
    return samples;
}

// The raster of a raw PPM: everything after its header of "P6 W H 255\n".
std::string raster_of(const test_support::Image& image) {
    // Counting back from the end makes the header's length irrelevant: 20 pixels are the last 60
    // bytes. This relies on samples of one byte.
    const std::string ppm = test_support::raw_ppm(image);
    return ppm.substr(ppm.size() - 3 * image.pixels.size());
}

// Row 0 meets 9 and then 1, which become indices 0 and 1; row 1 opens with the new colour 2, which
// becomes index 2. The rows read 0 1 0 and 2 1 2, and a colour already seen keeps its index.
TEST(Image, ColoursInOrderOfFirstAppearance) {
    const pixmap::Image image = read("P3 3 2 255 9 9 9 1 1 1 9 9 9 2 2 2 1 1 1 2 2 2");
    EXPECT_FALSE(image.holds_samples);
    EXPECT_EQ(image.colour_count, 3);
    EXPECT_EQ(image.colours, (std::vector<pixmap::Rgb>{0x090909, 0x010101, 0x020202}));
    EXPECT_EQ(row_of(image, 0), (std::vector<std::uint16_t>{0, 1, 0}));
    EXPECT_EQ(row_of(image, 1), (std::vector<std::uint16_t>{2, 1, 2}));
    EXPECT_EQ(repeats_of(image), (std::vector<bool>{false, false}));
}

TEST(Image, RowsThatRepeatTheOneBefore) {
    // Rows 1 and 2 repeat row 0; row 3 differs; row 4 repeats row 3.
    const pixmap::Image image = read("P3 2 5 255  1 1 1 2 2 2  1 1 1 2 2 2  1 1 1 2 2 2  2 2 2 3 3 3  2 2 2 3 3 3");
    EXPECT_EQ(repeats_of(image), (std::vector<bool>{false, true, true, false, true}));
    EXPECT_EQ(row_of(image, 0), (std::vector<std::uint16_t>{0, 1}));
    EXPECT_EQ(row_of(image, 3), (std::vector<std::uint16_t>{1, 2}));
    // Repeated rows share the place of the row above.
    for (std::size_t y : {1u, 2u}) EXPECT_EQ(image.indices(y), image.indices(0)) << "row " << y;
    EXPECT_EQ(image.indices(4), image.indices(3));
    // Row 3 is the second distinct row and lies two indices, one row's width, after row 0: the
    // repeated rows between them take no space.
    EXPECT_EQ(image.indices(3), image.indices(0) + 2);
}

TEST(Image, StopsCountingPastTheLimitButChecksTheWholeRaster) {
    const test_support::Image many = test_support::image_of(5, 2, 255, test_support::distinct_colours(10));
    std::string bytes = test_support::raw_ppm(many);
    // Ten colours against a limit of nine, with no samples kept: the image comes back flagged and
    // with an empty colour table rather than as a failure.
    const pixmap::Image image = read(bytes, {9, false});
    EXPECT_TRUE(image.too_many_colours);
    EXPECT_TRUE(image.colours.empty());
    // Without its last byte the final pixel lacks its blue sample. A raster that ends early has to
    // be refused even when the colour limit would reject the image anyway.
    bytes.pop_back();
    EXPECT_THROW(read(bytes, {9, false}), base::Failure);
}

TEST(Image, HoldsSamplesPastTheLimitAndCountsExactly) {
    // 7 colours in rows of 4, the limit at 5: the table overflows in the
    // middle of row 1, after a repeated row 0.
    const std::vector<test_support::Pixel> c = test_support::distinct_colours(7);
    const test_support::Image source{4, 5, 255, {c[0], c[1], c[0], c[1], c[0], c[1], c[0], c[1], c[2], c[3],
                                                 c[4], c[5], c[2], c[3], c[4], c[5], c[6], c[6], c[0], c[0]}};
    // Rows 0 and 1 use two colours; row 2 adds c[2] to c[5], and its last pixel is the sixth
    // colour, one past the limit. Row 4 adds c[6], so the exact count is 7.
    const pixmap::Image image = read(test_support::raw_ppm(source), {5, true});
    EXPECT_FALSE(image.too_many_colours);
    EXPECT_TRUE(image.holds_samples);
    EXPECT_EQ(image.colour_count, 7);
    // Rows read before the overflow must come out as samples too, as if samples had been held from
    // the start.
    EXPECT_EQ(samples_of(image), raster_of(source));
    EXPECT_EQ(repeats_of(image), (std::vector<bool>{false, true, false, true, false}));
}

// A page whose count past the table does not matter (a driver's, planned
// by whether it fits a palette) holds the same samples and says only that
// it passed the table.
TEST(Image, PastTheLimitCountsOnlyWhereAsked) {
    const test_support::Image source = test_support::image_of(300, 40, 255, test_support::distinct_colours(5000));
    pixmap::ImageLimits limits{1024, true};
    limits.count_past_indices = false;
    const pixmap::Image image = read(test_support::raw_ppm(source), limits);
    EXPECT_TRUE(image.holds_samples);
    EXPECT_EQ(image.colour_count, 1025);
    EXPECT_EQ(samples_of(image), raster_of(source));
}

TEST(Image, HoldsScaledSamplesPastTheLimit) {
    // maxval 15, 8 colours, limit 3: rows before and after the overflow
    // come out scaled, and so does a repeated row.
    test_support::Image source{4, 3, 15, {}};
    // The eight pixels fill rows 0 and 1 with distinct colours, and 2 * i stays at 14 or below,
    // within the maxval. The limit of 3 is passed at the fourth pixel.
    for (unsigned i = 0; i < 8; ++i) source.pixels.push_back({i, 15 - i, i * 2});
    source.pixels.insert(source.pixels.end(), source.pixels.end() - 4, source.pixels.end());
    const pixmap::Image image = read(test_support::raw_ppm(source), {3, true}, true);
    EXPECT_TRUE(image.holds_samples);
    EXPECT_EQ(image.maxval, 255u);
    EXPECT_EQ(image.colour_count, 8);
    std::string expected;
    for (const test_support::Pixel& p : source.pixels) {
        // The 7 is half the maxval, rounded down, which rounds to nearest. A sample of 14 gives
        // (3570 + 7) / 15 = 238, that is 14 x 17.
        for (unsigned s : {p.r, p.g, p.b}) expected.push_back(static_cast<char>((s * 255 + 7) / 15));
    }
    EXPECT_EQ(samples_of(image), expected);
    EXPECT_EQ(repeats_of(image), (std::vector<bool>{false, false, true}));
}

// 12000 pixels with 5000 colours, far past the limit of 1024: a colour that returns after the
// overflow must not be counted again.
TEST(Image, CountsThousandsOfColoursExactly) {
    const test_support::Image source = test_support::image_of(300, 40, 255, test_support::distinct_colours(5000));
    const pixmap::Image image = read(test_support::raw_ppm(source), {1024, true});
    EXPECT_EQ(image.colour_count, 5000);
    EXPECT_EQ(samples_of(image), raster_of(source));
}

TEST(Image, SamplesScaledTo255) {
    struct Case {
        const char* name;
        std::string ppm;
        // Red, green and blue of the pixels in turn. Just row 0 is read back below, so a case has
        // to be one row high.
        std::vector<std::uint8_t> samples;
        int colours;
    };
    // In the 16-bit case 32896 and 32895 both scale to 128, so two colours of the file become one;
    // counting before scaling would give 2.
    const Case cases[] = {
        {"bitmap: black and white", "P1 2 1 1 0", {0, 0, 0, 255, 255, 255}, 2},
        {"maxval 15, rounded to nearest", "P3 2 1 15 0 1 7 8 14 15", {0, 17, 119, 136, 238, 255}, 2},
        {"16 bits, counted after scaling", "P3 2 1 65535 32896 0 65535 32895 0 65535", {128, 0, 255, 128, 0, 255}, 1},
        {"maxval 255 unchanged", "P3 1 1 255 0 128 255", {0, 128, 255}, 1},
    };
    for (const Case& t : cases) {
        const pixmap::Image image = read(t.ppm, {1024, true}, true);
        EXPECT_EQ(image.maxval, 255u) << t.name;
        EXPECT_EQ(image.colour_count, t.colours) << t.name;
        std::vector<std::uint8_t> samples;
        for (std::size_t x = 0; x < static_cast<std::size_t>(image.cols); ++x) {
            // The colour counts here stay under the limit, so the image holds indices, and the
            // samples are looked up in its colour table.
            const pixmap::Rgb colour = image.colours[image.indices(0)[x]];
            samples.insert(samples.end(), {static_cast<std::uint8_t>(pixmap::red_of(colour)),
                                           static_cast<std::uint8_t>(pixmap::green_of(colour)),
                                           static_cast<std::uint8_t>(pixmap::blue_of(colour))});
        }
        EXPECT_EQ(samples, t.samples) << t.name;
    }
}

TEST(Image, ScaleFormula) {
    // (s * 255 + maxval / 2) / maxval, in integers.
    EXPECT_EQ(pixmap::scale_to_255(1, 1), 255);
    // Exactly 127.5, which rounds up: (255 + 1) / 2 = 128.
    EXPECT_EQ(pixmap::scale_to_255(1, 2), 128);
    EXPECT_EQ(pixmap::scale_to_255(3, 7), 109);
    EXPECT_EQ(pixmap::scale_to_255(65535, 65535), 255);
    EXPECT_EQ(pixmap::scale_to_255(257, 65535), 1);
    // The step from 0 to 1 lies between 128 and 129: 128 x 255 + 32767 = 65407 falls short of
    // 65535, while 129 x 255 + 32767 = 65662 reaches it.
    EXPECT_EQ(pixmap::scale_to_255(128, 65535), 0);
    EXPECT_EQ(pixmap::scale_to_255(129, 65535), 1);
}

}  // namespace
