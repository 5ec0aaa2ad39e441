// The whole-row packers: each gives exactly the row that appending every
// pixel's fields one by one would give.
#include "pcl/row_packer.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include <string>
#include <vector>

#include "support/field_packer.hpp"
#include "support/images.hpp"

namespace {

using test_support::hex;

// The plan is written out by hand, so this test doesn't rely on plan_raster. The second pixel, 7,
// 0 and 1 in 10, 3 and 3 bits, is 0000000111 000 001, which reads as 01 C1.
TEST(RowPacker, DirectPixelBytesMatchTheFields) {
    const pcl::RasterPlan plan{
        .cols = 2, .rows = 1, .maxval = 7, .red_bits = 10, .green_bits = 3, .blue_bits = 3, .row_bytes = 4};
    const std::vector<pixmap::Rgb> colours = {pixmap::pack_rgb(5, 6, 7), pixmap::pack_rgb(7, 0, 1)};
    const pcl::DirectColourPacker packer(plan, colours);
    const std::uint16_t indices[] = {0, 1};
    // One byte of room past row_bytes; the returned count has to leave it out.
    std::uint8_t row[4 + 1];
    ASSERT_EQ(packer.pack_row(indices, 2, row), 4u);
    EXPECT_EQ(std::string(row, row + 4), hex("01 77 01 C1"));
}

TEST(RowPacker, DirectRowsMatchFieldByFieldAppends) {
    // Every field layout of the plan: 6-1-1 up to 8-8-8.
    for (std::uint32_t maxval : {1u, 3u, 7u, 15u, 31u, 63u, 127u, 255u}) {
        // 256 colours make the plan go direct whatever maxval is, though only five colours are
        // packed.
        const pcl::RasterPlan plan = pcl::plan_raster(256, maxval, 5, 1);
        std::vector<pixmap::Rgb> colours;
        for (std::uint32_t i = 0; i < 5; ++i) {
            // The remainders keep each component within 0 to maxval even when maxval is 1, so it
            // fits its field.
            colours.push_back(pixmap::pack_rgb(maxval - i % (maxval + 1), (i * 5) % (maxval + 1), i % (maxval + 1)));
        }
        // Out of order, so a packer that took colours by position and not by index would fail.
        const std::uint16_t indices[] = {4, 0, 3, 1, 2};
        test_support::FieldPacker fields;
        for (std::uint16_t i : indices) {
            fields.append(pixmap::red_of(colours[i]), plan.red_bits);
            fields.append(pixmap::green_of(colours[i]), plan.green_bits);
            fields.append(pixmap::blue_of(colours[i]), plan.blue_bits);
        }
        std::vector<std::uint8_t> row(plan.row_bytes + 1);
        const std::size_t n = pcl::DirectColourPacker(plan, colours).pack_row(indices, 5, row.data());
        EXPECT_EQ(std::string(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(n)), fields.row())
            << "maxval " << maxval;
    }
}

TEST(RowPacker, IndexRowsMatchFieldByFieldAppends) {
    // Nine pixels leave the last byte partly filled at 1, 2 and 4 bits: 9, 18 and 36 bits take 2,
    // 3 and 5 bytes.
    const std::uint16_t indices[] = {1, 0, 3, 2, 1, 1, 0, 3, 2};
    for (int bits : {1, 2, 4, 8}) {
        std::uint8_t row[9] = {};
        std::uint16_t masked[9];
        // Cuts each index to what fits the width, so at 1 bit the 3 becomes 1 and the 2 becomes 0.
        for (int i = 0; i < 9; ++i) masked[i] = static_cast<std::uint16_t>(indices[i] & ((1 << bits) - 1));
        const std::size_t n = pcl::pack_index_row(masked, 9, bits, row);
        test_support::FieldPacker fields;
        for (std::uint16_t v : masked) fields.append(v, bits);
        EXPECT_EQ(std::string(row, row + n), fields.row()) << bits << " bits";
    }
}

// The packer checks the plan in its constructor, before any row is packed.
TEST(RowPacker, DirectPackerRefusesPixelsPastThreeBytes) {
    const std::vector<pixmap::Rgb> colours = {pixmap::pack_rgb(1, 2, 3)};
    // 6144 bits of red: a row's byte count taken for a field width.
    EXPECT_THROW(pcl::DirectColourPacker({.red_bits = 6144, .green_bits = 8, .blue_bits = 8}, colours),
                 std::logic_error);
    // 48 bits are a whole number of bytes, but six of them, past the limit of three.
    EXPECT_THROW(pcl::DirectColourPacker({.red_bits = 16, .green_bits = 16, .blue_bits = 16}, colours),
                 std::logic_error);
    // A palette plan has no colour fields, so there is no direct pixel to build from it.
    EXPECT_THROW(pcl::DirectColourPacker({.index_bits = 8}, colours), std::logic_error);
    // The narrowest layout, 8 bits in one byte, shows that the refusals above don't catch valid
    // plans.
    EXPECT_NO_THROW(pcl::DirectColourPacker({.red_bits = 6, .green_bits = 1, .blue_bits = 1}, colours));
}

}  // namespace
