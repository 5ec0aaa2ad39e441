// The commands around the rows: settings sequence, image configuration,
// palette, start and end of raster graphics.
#include "pcl/pcl_header.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "pcl/row_packer.hpp"
#include "pcl/row_encoder.hpp"
#include "support/capture.hpp"
#include "support/images.hpp"

namespace {

using test_support::esc;
using test_support::hex;

const pcl::RasterPlan kTwoBitPalette{2, 0, 0, 0, 1};

std::string header_bytes(const pcl::JobHeader& h, const pcl::RasterPlan& plan,
                         const std::vector<pixmap::Rgb>& palette) {
    test_support::CapturedOutput captured;
    pcl::write_header(captured.output(), h, plan, palette);
    pcl::write_start_raster(captured.output(), h);
    return captured.bytes();
}

pcl::JobHeader three_by_two() {
    pcl::JobHeader h;
    h.cols = 3;
    h.rows = 2;
    h.maxval = 255;
    return h;
}

// Everything from the settings sequence up to (not including) the next ESC.
std::string settings_sequence(const std::string& job) {
    const auto start = job.find("\033*t");
    return job.substr(start, job.find('\033', start + 1) - start);
}

TEST(JobHeader, DefaultSettings) {
    const std::vector<pixmap::Rgb> palette = {0xFF0000, 0x00FF00, 0x0000FF};
    EXPECT_EQ(header_bytes(three_by_two(), kTwoBitPalette, palette),
              esc("ESC*r3s2TESC*t180r0JESC*v18W") + hex("00 01 02 00 00 00 00 FF 00 FF 00 FF 00 00 00 00 00 00") +
                  esc("ESC*v255a0i255b1i255c2IESC*r1A"));
}

TEST(JobHeader, PaletteWritesOnlyNonZeroComponents) {
    const std::vector<pixmap::Rgb> palette = {0x000000, 0xFF0000, 0xFFFFFF};
    const std::string job = header_bytes(three_by_two(), kTwoBitPalette, palette);
    EXPECT_NE(job.find(esc("ESC*v0i255a1i255a255b255c2IESC*r1A")), std::string::npos);
    const std::string single = header_bytes(three_by_two(), {1, 0, 0, 0, 1}, {0x000A1400});
    EXPECT_NE(single.find(esc("ESC*v10a20b0I")), std::string::npos);
}

struct SettingsCase {
    const char* name;
    pcl::JobHeader header;
    std::string expected;  // the settings sequence
    std::string also;      // another command the job must hold
};

TEST(JobHeader, SettingsSequences) {
    auto with = [](auto change) {
        pcl::JobHeader h = three_by_two();
        change(h);
        return h;
    };
    const SettingsCase cases[] = {
        {"yshift alone", with([](auto& h) { h.yshift = 400; }), esc("ESC*t180r0J"), esc("ESC&a+0h+400V")},
        {"negative shift", with([](auto& h) { h.xshift = -8; }), esc("ESC*t180r0J"), esc("ESC&a-8h+0V")},
        {"xsize alone", with([](auto& h) { h.xsize = 720; }), esc("ESC*t720h0J"), esc("ESC*r3A")},
        {"ysize alone", with([](auto& h) { h.ysize = 283; }), esc("ESC*t283v0J"), esc("ESC*r3A")},
        {"both sizes", with([](auto& h) { h.xsize = 606, h.ysize = 8; }), esc("ESC*t606h8v0J"), esc("ESC*r3A")},
        {"gamma, dark, diffuse", with([](auto& h) { h.gamma = 2.2, h.dark = 1, h.render_algorithm = 4; }),
         esc("ESC*t180r2.200i1k4J"), esc("ESC*r1A")},
        {"presentation", with([](auto& h) { h.presentation = 1; }), esc("ESC*t180r0J"), esc("ESC*o1QESC*t")},
    };
    for (const SettingsCase& c : cases) {
        const std::string job = header_bytes(c.header, kTwoBitPalette, {1, 2, 3});
        EXPECT_EQ(settings_sequence(job), c.expected) << c.name;
        EXPECT_NE(job.find(c.also), std::string::npos) << c.name;
    }
}

TEST(JobHeader, DirectColourConfiguration) {
    pcl::JobHeader h = three_by_two();
    h.maxval = 15;
    const std::string job = header_bytes(h, {0, 8, 4, 4, 6}, {});
    EXPECT_NE(job.find(esc("ESC*v18W") + hex("00 03 00 08 04 04 00 0F 00 0F 00 0F 00 00 00 00 00 00") +
                       esc("ESC*r1A")),
              std::string::npos)
        << "no palette follows a direct-colour configuration";
}

TEST(RowPacker, DirectPixelBytesMatchTheFields) {
    const pcl::RasterPlan plan{0, 10, 3, 3, 4};
    const std::vector<pixmap::Rgb> colours = {pixmap::pack_rgb(5, 6, 7), pixmap::pack_rgb(7, 0, 1)};
    const pcl::DirectColourPacker packer(plan, colours);
    const std::uint16_t indices[] = {0, 1};
    std::uint8_t row[4];
    ASSERT_EQ(packer.pack_row(indices, 2, row), 4u);
    EXPECT_EQ(std::string(row, row + 4), hex("01 77 01 C1"));
}

TEST(RowPacker, IndexRowsMatchFieldByFieldAppends) {
    const std::uint16_t indices[] = {1, 0, 3, 2, 1, 1, 0, 3, 2};
    for (int bits : {1, 2, 4, 8}) {
        std::uint8_t row[9] = {};
        std::uint16_t masked[9];
        for (int i = 0; i < 9; ++i) masked[i] = static_cast<std::uint16_t>(indices[i] & ((1 << bits) - 1));
        const std::size_t n = pcl::pack_index_row(masked, 9, bits, row);
        test_support::CapturedOutput whole, by_field;
        pcl::RowEncoder a(whole.output(), 9, true), b(by_field.output(), 9, true);
        std::copy(row, row + n, a.row_buffer());
        a.send_row(n);
        for (std::uint16_t v : masked) b.append(v, bits);
        b.flush_row();
        EXPECT_EQ(whole.bytes(), by_field.bytes()) << bits << " bits";
    }
}

}  // namespace
