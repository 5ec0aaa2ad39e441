// The image held as colour indices: colours in order of first appearance,
// rows that repeat the one before, and the colour limit.
#include "pixmap/indexed_image.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pixmap/failure.hpp"
#include "support/images.hpp"

namespace {

// A limit of 1024 unless the test passes its own; a test of the limit can then do with a handful
// of pixels.
pixmap::IndexedImage read(const std::string& bytes, int max_colours = 1024) {
    pixmap::Input in = pixmap::Input::from_bytes(bytes.data(), bytes.size());
    pixmap::PpmReader reader(in);
    return pixmap::read_indexed_image(reader, max_colours);
}

// Takes cols indices from the start of the row, so the comparison covers exactly one row.
std::vector<std::uint16_t> row_of(const pixmap::IndexedImage& image, int y) {
    return {image.row(y), image.row(y) + image.cols};
}

TEST(IndexedImage, ColoursInOrderOfFirstAppearance) {
    const pixmap::IndexedImage image = read("P3 3 2 255 9 9 9 1 1 1 9 9 9 2 2 2 1 1 1 2 2 2");
    // Index 0 belongs to the first pixel's colour, 0x090909, although it is the largest of the
    // three: the table is not sorted.
    EXPECT_EQ(image.colours, (std::vector<pixmap::Rgb>{0x090909, 0x010101, 0x020202}));
    EXPECT_EQ(row_of(image, 0), (std::vector<std::uint16_t>{0, 1, 0}));
    EXPECT_EQ(row_of(image, 1), (std::vector<std::uint16_t>{2, 1, 2}));
    EXPECT_EQ(image.repeats_previous, (std::vector<bool>{false, false}));
}

TEST(IndexedImage, RowsThatRepeatTheOneBefore) {
    // Rows 1 and 2 repeat row 0; row 3 differs; row 4 repeats row 3.
    const pixmap::IndexedImage image =
        read("P3 2 5 255  1 1 1 2 2 2  1 1 1 2 2 2  1 1 1 2 2 2  2 2 2 3 3 3  2 2 2 3 3 3");
    EXPECT_EQ(image.repeats_previous, (std::vector<bool>{false, true, true, false, true}));
    // A repeated row must still give its full indices through row(y), so callers may read it
    // without looking at the flag.
    for (int y : {1, 2}) EXPECT_EQ(row_of(image, y), (std::vector<std::uint16_t>{0, 1})) << "row " << y;
    EXPECT_EQ(row_of(image, 3), (std::vector<std::uint16_t>{1, 2}));
    EXPECT_EQ(row_of(image, 4), (std::vector<std::uint16_t>{1, 2}));
}

TEST(IndexedImage, StopsCountingPastTheLimitButChecksTheWholeRaster) {
    const test_support::Image many = test_support::image_of(5, 2, 255, test_support::distinct_colours(10));
    std::string bytes = test_support::raw_ppm(many);
    // The tenth distinct colour is one past the limit of 9; the result is a flag and an emptied
    // colour table, not a Failure.
    const pixmap::IndexedImage image = read(bytes, 9);
    EXPECT_TRUE(image.too_many_colours);
    EXPECT_TRUE(image.colours.empty());
    // The last pixel now lacks a sample, and the short raster must be reported even though there
    // are too many colours.
    bytes.pop_back();
    EXPECT_THROW(read(bytes, 9), pixmap::Failure);
}

}  // namespace
