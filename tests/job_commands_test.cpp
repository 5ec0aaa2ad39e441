// The commands around the rows: settings sequence, image configuration,
// palette, start and end of raster graphics.
#include "pcl/job_commands.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/images.hpp"
#include "support/memory_streams.hpp"

namespace {

using test_support::esc;
using test_support::hex;

// A 3 x 2 image at maxval 255 with a 2-bit palette.
const pcl::RasterPlan kTwoBitPalette{3, 2, 255, 2, 0, 0, 0, 1};

// Runs the header and the start of raster graphics into one capture, in the order a job sends
// them, so a test can match across the seam between them. The settings go to both calls because
// the start command depends on them too: it ends r1A by default and r3A once a destination size is
// set.
std::string header_bytes(const pcl::PageSettings& settings, const pcl::RasterPlan& plan,
                         const std::vector<pixmap::Rgb>& palette) {
    test_support::CapturedOutput captured;
    pcl::write_header(captured.output(), settings, plan, palette);
    pcl::write_start_raster(captured.output(), settings);
    return captured.bytes();
}

// Everything from the settings sequence up to (not including) the next ESC.
std::string settings_sequence(const std::string& job) {
    // The job must hold an ESC*t sequence: without one, start is npos and substr throws. The
    // second search begins one past start, or it would find the sequence's own ESC and give an
    // empty string. If no ESC follows, the count is too large and substr stops at the end of the
    // job.
    const auto start = job.find("\033*t");
    return job.substr(start, job.find('\033', start + 1) - start);
}

TEST(JobHeader, DefaultSettings) {
    const std::vector<pixmap::Rgb> palette = {0xFF0000, 0x00FF00, 0x0000FF};
    // In the 18 data bytes the third is the plan's 2 index bits, and 00 FF three times is maxval
    // 255 for each component. Each colour then sends its component and its index: 0xFF0000 at
    // place 0 gives 255a0i. The last index is a capital I, which ends the combined sequence.
    EXPECT_EQ(header_bytes({}, kTwoBitPalette, palette),
              esc("ESC*r3s2TESC*t180r0JESC*v18W") + hex("00 01 02 00 00 00 00 FF 00 FF 00 FF 00 00 00 00 00 00") +
                  esc("ESC*v255a0i255b1i255c2IESC*r1A"));
}

TEST(JobHeader, PaletteWritesOnlyNonZeroComponents) {
    // Black has no component to send, so its entry is the bare 0i, while white sends all three
    // before 2I. An index is written even when nothing precedes it.
    const std::vector<pixmap::Rgb> palette = {0x000000, 0xFF0000, 0xFFFFFF};
    const std::string job = header_bytes({}, kTwoBitPalette, palette);
    EXPECT_NE(job.find(esc("ESC*v0i255a1i255a255b255c2IESC*r1A")), std::string::npos);
    // A single colour in one index bit: 0x0A is 10 and 0x14 is 20, giving 10a20b, and the zero
    // blue leaves no c term before 0I.
    const std::string single = header_bytes({}, {3, 2, 255, 1, 0, 0, 0, 1}, {0x000A1400});
    EXPECT_NE(single.find(esc("ESC*v10a20b0I")), std::string::npos);
}

struct SettingsCase {
    const char* name;
    pcl::PageSettings settings;
    std::string expected;  // the settings sequence
    std::string also;      // another command the job must hold
};

TEST(JobHeader, SettingsSequences) {
    // Applies one change to default settings, so each case below names just the fields that differ
    // from a plain page.
    auto with = [](auto change) {
        pcl::PageSettings s;
        change(s);
        return s;
    };
    // A destination size replaces the resolution in the settings sequence (720h in place of 180r),
    // and one axis alone is enough to turn the start command into r3A. A shift on one axis still
    // sends the other as +0, and gamma goes out with three decimals, 2.2 as 2.200.
    const SettingsCase cases[] = {
        {"yshift alone", with([](auto& s) { s.yshift = 400; }), esc("ESC*t180r0J"), esc("ESC&a+0h+400V")},
        {"negative shift", with([](auto& s) { s.xshift = -8; }), esc("ESC*t180r0J"), esc("ESC&a-8h+0V")},
        {"xsize alone", with([](auto& s) { s.xsize = 720; }), esc("ESC*t720h0J"), esc("ESC*r3A")},
        {"ysize alone", with([](auto& s) { s.ysize = 283; }), esc("ESC*t283v0J"), esc("ESC*r3A")},
        {"both sizes", with([](auto& s) { s.xsize = 606, s.ysize = 8; }), esc("ESC*t606h8v0J"), esc("ESC*r3A")},
        {"gamma, dark, diffuse", with([](auto& s) { s.gamma = 2.2, s.dark = 1, s.render_algorithm = 4; }),
         esc("ESC*t180r2.200i1k4J"), esc("ESC*r1A")},
        {"presentation", with([](auto& s) { s.print_quality = 1; }), esc("ESC*t180r0J"), esc("ESC*o1QESC*t")},
    };
    for (const SettingsCase& c : cases) {
        const std::string job = header_bytes(c.settings, kTwoBitPalette, {1, 2, 3});
        EXPECT_EQ(settings_sequence(job), c.expected) << c.name;
        // A plain search, so the command may stand anywhere in the job. The presentation case
        // fixes an order as well, since its text runs on into ESC*t: the quality must come
        // directly before the settings sequence.
        EXPECT_NE(job.find(c.also), std::string::npos) << c.name;
    }
}

TEST(JobHeader, DirectColourConfiguration) {
    // With 0 index bits the plan's 8, 4 and 4 bits per component fill bytes four to six, and
    // maxval 15 appears as 00 0F three times. The expected text runs from the configuration
    // straight into r1A, so a palette command in between would break the match.
    const std::string job = header_bytes({}, {3, 2, 15, 0, 8, 4, 4, 6}, {});
    EXPECT_NE(job.find(esc("ESC*v18W") + hex("00 03 00 08 04 04 00 0F 00 0F 00 0F 00 00 00 00 00 00") + esc("ESC*r1A")),
              std::string::npos)
        << "no palette follows a direct-colour configuration";
}

TEST(JobHeader, EndRasterGraphics) {
    test_support::CapturedOutput captured;
    // The end command takes no settings, so it is the same for every page.
    pcl::write_end_raster(captured.output());
    EXPECT_EQ(captured.bytes(), esc("ESC*rC"));
}

}  // namespace
