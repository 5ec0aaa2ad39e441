// The pixel encoding chosen from the colour count and maxval.
#include "pcl/raster_plan.hpp"

#include <gtest/gtest.h>

namespace {

// Zero has no digits at all, and 255 and 256 sit on either side of a step from 8 bits to 9.
TEST(BitLength, CountsBinaryDigits) {
    const std::pair<std::uint32_t, int> cases[] = {{0, 0}, {1, 1},   {2, 2},   {3, 2},
                                                   {4, 3}, {255, 8}, {256, 9}, {65535, 16}};
    for (auto [v, bits] : cases) EXPECT_EQ(pcl::bit_length(v), bits) << v;
}

// One call's input and the plan expected from it. The palette cases leave the colour widths at 0,
// and only the direct colour test compares them.
struct PlanCase {
    int ncolors;
    std::uint32_t maxval;
    int cols;
    int index_bits, red, green, blue;
    std::size_t row_bytes;
};

// The index width is the bit length of the colour count, rounded up to 1, 2, 4 or 8. Four colours
// have bit length 3 and so take 4 bits; 16 have bit length 5 and take 8. Rows round up to whole
// bytes: three 4-bit pixels are 12 bits, so 2 bytes.
TEST(RasterPlan, PaletteWidthsTileAByte) {
    const PlanCase cases[] = {
        {1, 255, 10, 1, 0, 0, 0, 2},        {2, 255, 10, 2, 0, 0, 0, 3},   {3, 255, 4, 2, 0, 0, 0, 1},
        {4, 255, 5, 4, 0, 0, 0, 3},         {7, 255, 2, 4, 0, 0, 0, 1},    {8, 255, 1, 4, 0, 0, 0, 1},
        {15, 255, 3, 4, 0, 0, 0, 2},        {16, 255, 3, 8, 0, 0, 0, 3},   {17, 255, 9, 8, 0, 0, 0, 9},
        {255, 255, 2048, 8, 0, 0, 0, 2048}, {1, 1, 2048, 1, 0, 0, 0, 256},
    };
    for (const PlanCase& c : cases) {
        const pcl::RasterPlan plan = pcl::plan_raster(c.ncolors, c.maxval, c.cols, 1);
        EXPECT_EQ(plan.index_bits, c.index_bits) << c.ncolors << " colours";
        EXPECT_EQ(plan.row_bytes, c.row_bytes) << c.ncolors << " colours, " << c.cols << " columns";
    }
}

// Green and blue get the bit length of maxval, and red also takes the padding that brings the
// pixel to whole bytes. For maxval 7 three 3-bit fields make 9 bits, so red grows to 10 and the
// pixel fills 16.
TEST(RasterPlan, DirectColourFieldsRoundPixelsToBytes) {
    const PlanCase cases[] = {
        {256, 1, 10, 0, 6, 1, 1, 10},    {256, 3, 10, 0, 4, 2, 2, 10},
        {256, 7, 10, 0, 10, 3, 3, 20},   {300, 15, 10, 0, 8, 4, 4, 20},
        {1024, 31, 10, 0, 6, 5, 5, 20},  {256, 63, 10, 0, 12, 6, 6, 30},
        {256, 127, 10, 0, 10, 7, 7, 30}, {256, 255, 2048, 0, 8, 8, 8, 6144},
        {0, 255, 1, 0, 8, 8, 8, 3},  // no colours at all goes direct too
    };
    for (const PlanCase& c : cases) {
        const pcl::RasterPlan plan = pcl::plan_raster(c.ncolors, c.maxval, c.cols, 1);
        EXPECT_EQ(plan.index_bits, 0) << "maxval " << c.maxval;
        EXPECT_EQ(plan.red_bits, c.red) << "maxval " << c.maxval;
        EXPECT_EQ(plan.green_bits, c.green) << "maxval " << c.maxval;
        EXPECT_EQ(plan.blue_bits, c.blue) << "maxval " << c.maxval;
        EXPECT_EQ(plan.row_bytes, c.row_bytes) << "maxval " << c.maxval;
    }
}

}  // namespace

namespace {

// A printer that takes a full palette gets indices as narrow as the largest
// index; the PaintJet XL's job keeps the bit length of the count.
TEST(RasterPlan, AFullPaletteFillsItsBits) {
    // Here the largest index, count - 1, sets the width: 16 colours end at index 15 and fit 4
    // bits, and 256 end at 255 and fit 8. A single colour still takes 1 bit.
    const std::pair<int, int> cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 4}, {16, 4}, {17, 8}, {255, 8}, {256, 8}};
    for (const auto& [colours, bits] : cases) {
        EXPECT_EQ(pcl::plan_raster(colours, 255, 17, 1, true).index_bits, bits) << colours << " colours";
    }
    // Seventeen 1-bit pixels need a third byte for the last one.
    EXPECT_EQ(pcl::plan_raster(2, 255, 17, 1, true).row_bytes, 3u);
    EXPECT_EQ(pcl::plan_raster(2, 255, 17, 1, false).index_bits, 2);
    EXPECT_EQ(pcl::plan_raster(4, 255, 17, 1, false).index_bits, 4);
    // Index 256 would need 9 bits, so one colour more than 256 goes direct.
    EXPECT_FALSE(pcl::plan_raster(257, 255, 17, 1, true).uses_palette());
}

}  // namespace
