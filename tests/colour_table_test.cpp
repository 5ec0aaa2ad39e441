// The colour table: indices in order of first appearance, up to its capacity.
#include "pixmap/colour_table.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Looks up one colour the way rows are looked up; -1 when it does not fit.
int index_of(pixmap::ColourTable& table, pixmap::Rgb colour) {
    const std::uint8_t px[4] = {static_cast<std::uint8_t>(pixmap::red_of(colour)),
                                static_cast<std::uint8_t>(pixmap::green_of(colour)),
                                static_cast<std::uint8_t>(pixmap::blue_of(colour)), 0};
    std::uint16_t index = 0;
    return table.index_row(px, 1, &index) ? index : -1;
}

TEST(ColourTable, HoldsExactlyItsCapacity) {
    pixmap::ColourTable table(1024);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(index_of(table, static_cast<pixmap::Rgb>(i * 4099 % 0x1000000)), i);
    EXPECT_EQ(index_of(table, 0xABCDEF), -1);
    EXPECT_EQ(index_of(table, 4099), 1);  // known colours are still found
    EXPECT_EQ(table.size(), 1024);
}

TEST(ColourTable, IndexesAWholeRow) {
    pixmap::ColourTable table(4);
    const std::uint8_t rgb[] = {9, 9, 9, 1, 2, 3, 9, 9, 9, 0, 0, 0, 1, 2, 3, 0xFF /* spare */};
    std::uint16_t out[5];
    ASSERT_TRUE(table.index_row(rgb, 5, out));
    EXPECT_EQ(std::vector<std::uint16_t>(out, out + 5), (std::vector<std::uint16_t>{0, 1, 0, 2, 1}));
    EXPECT_EQ(table.colours(), (std::vector<pixmap::Rgb>{0x090909, 0x010203, 0x000000}));
}

}  // namespace
