// The CUPS raster filter on hand-made raster streams (written with libcups):
// pages of every kind for both printers, copies, and every refusal, run as
// CUPS runs a filter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/cups_raster.hpp"
#include "support/images.hpp"
#include "support/process.hpp"

namespace {

using test_support::esc;
using test_support::RasterPage;
using test_support::RunResult;

const std::string kFilter = RASTERTOPCLRASTER_PATH;
const std::string kProfileStart = esc("ESC%-12345X") + "@PJL ENTER LANGUAGE=PCL\r\n" + esc("ESCE");
const std::string kProfileEnd = esc("ESCEESC%-12345X");

// The filter with CUPS's arguments, the stream on standard input.
RunResult filter(const std::string& stream, const std::string& copies = "1", const std::string& options = "") {
    test_support::RunOptions o;
    o.input = stream;
    return test_support::run_program(kFilter, {"7", "user", "title", copies, options}, o);
}

// The same with the stream in a file named as the sixth argument.
RunResult filter_file(const std::string& stream, const std::string& copies, const std::string& options = "") {
    char path[] = "/tmp/pclraster-raster-XXXXXX";
    const int fd = ::mkstemp(path);
    ::close(fd);
    std::ofstream(path, std::ios::binary) << stream;
    const RunResult r = test_support::run_program(kFilter, {"7", "user", "title", copies, options, path});
    std::remove(path);
    return r;
}

std::string decode(const std::string& job) {
    test_support::RunOptions o;
    o.input = job;
    const RunResult r = test_support::run_program(test_support::pcldecode_path(), {}, o);
    return r.status == 0 ? r.out : "pcldecode failed: " + r.err;
}

RasterPage page(unsigned width, unsigned height, cups_cspace_t space, unsigned colours, unsigned printer = 0) {
    RasterPage p{width, height, space, 8, printer, {}};
    const unsigned channels = space == CUPS_CSPACE_RGB || space == CUPS_CSPACE_SRGB ? 3 : 1;
    for (unsigned i = 0; i < width * height; ++i) {
        const unsigned c = (i / 7 + i % 5) % colours;  // runs and noise
        for (unsigned k = 0; k < channels; ++k)
            p.samples.push_back(static_cast<std::uint8_t>((c * (k + 3) + c / 256 * 17) & 0xFF));
        if (channels == 3) p.samples[p.samples.size() - 3] = static_cast<std::uint8_t>(c >> 4);
    }
    return p;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(CupsFilter, PagesOfEveryKindForAPcl5cPrinter) {
    // A palette page, a page of more than 1024 colours, a grey page.
    const std::string stream = test_support::raster_stream(
        {page(120, 40, CUPS_CSPACE_RGB, 9), page(300, 20, CUPS_CSPACE_SRGB, 3000), page(64, 30, CUPS_CSPACE_W, 200)});
    const RunResult r = filter(stream);
    ASSERT_EQ(r.status, 0) << r.err;
    // One wrapper around three pages, each ending in a form feed.
    EXPECT_EQ(r.out.substr(0, kProfileStart.size()), kProfileStart);
    EXPECT_EQ(r.out.substr(r.out.size() - 1 - kProfileEnd.size()), "\f" + kProfileEnd);
    EXPECT_EQ(count(r.out, esc("ESC%-12345X")), 2u);
    EXPECT_EQ(count(r.out, esc("ESC*rC\f")), 3u);
    EXPECT_EQ(decode(r.out), test_support::raster_as_ppm(stream));
    for (const char* line : {"PAGE: 1 1\n", "PAGE: 2 1\n", "PAGE: 3 1\n"})
        EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;
}

TEST(CupsFilter, PagesForAPaintJetXl) {
    // Each page the PaintJet XL's own job and a form feed; more than 255
    // colours give direct colour of 8 bits a primary.
    const std::string stream =
        test_support::raster_stream({page(50, 10, CUPS_CSPACE_RGB, 4, 1), page(400, 8, CUPS_CSPACE_RGB, 2000, 1)});
    const RunResult r = filter(stream);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 9), esc("ESC*r50s10T"));
    EXPECT_EQ(count(r.out, esc("ESC%-12345X")), 0u);
    EXPECT_EQ(count(r.out, esc("ESC*t180r0J")), 2u);
    EXPECT_EQ(count(r.out, esc("ESC*rC\f")), 2u);
    EXPECT_EQ(r.out.substr(r.out.size() - 5), esc("ESC*rC\f"));
    EXPECT_EQ(decode(r.out), test_support::raster_as_ppm(stream));
}

TEST(CupsFilter, CopiesFromAFileOnly) {
    const RasterPage one = page(20, 5, CUPS_CSPACE_RGB, 3), two = page(30, 4, CUPS_CSPACE_W, 5);
    const std::string stream = test_support::raster_stream({one, two});
    const std::string p1 = test_support::raster_as_ppm(test_support::raster_stream({one}));
    const std::string p2 = test_support::raster_as_ppm(test_support::raster_stream({two}));
    // From a file the filter makes the copies, each page in turn...
    const RunResult uncollated = filter_file(stream, "2");
    ASSERT_EQ(uncollated.status, 0) << uncollated.err;
    EXPECT_EQ(decode(uncollated.out), p1 + p1 + p2 + p2);
    EXPECT_NE(uncollated.err.find("PAGE: 1 2\nINFO: Printing page 2\nPAGE: 2 2\n"), std::string::npos)
        << uncollated.err;
    // ... or the whole document in turn when the copies are collated.
    const RunResult collated = filter_file(stream, "2", "Collate=True");
    ASSERT_EQ(collated.status, 0) << collated.err;
    EXPECT_EQ(decode(collated.out), p1 + p2 + p1 + p2);
    // From standard input the filters before it have made them.
    EXPECT_EQ(decode(filter(stream, "2").out), p1 + p2);
}

TEST(CupsFilter, RefusesWhatTheJobCannotCarry) {
    RasterPage cmyk{4, 2, CUPS_CSPACE_CMYK, 8, 0, std::vector<std::uint8_t>(32, 9)};
    RasterPage deep{4, 2, CUPS_CSPACE_RGB, 16, 0, std::vector<std::uint8_t>(48, 9)};
    RasterPage at_300{4, 2, CUPS_CSPACE_RGB, 8, 0, std::vector<std::uint8_t>(24, 9), 300};
    RasterPage empty{2, 0, CUPS_CSPACE_RGB, 8, 0, {}};
    RasterPage rgb_in_a_byte{4, 2, CUPS_CSPACE_RGB, 8, 0, std::vector<std::uint8_t>(8, 9), 180, 8};
    const std::string whole = test_support::raster_stream({page(100, 50, CUPS_CSPACE_RGB, 9)});
    const std::pair<std::string, std::string> cases[] = {
        {test_support::raster_stream({page(2049, 3, CUPS_CSPACE_RGB, 2)}),
         "ERROR: page 1 too large: 2049 x 3 pixels at 180 dpi, at most 2048 x 32767\n"},
        {test_support::raster_stream({cmyk}),
         "ERROR: page 1 in an unsupported colour space or order; the driver takes chunky RGB or grey\n"},
        {test_support::raster_stream({deep}), "ERROR: page 1 of 16 bits a colour; the driver takes 8\n"},
        {test_support::raster_stream({at_300}), "ERROR: page 1 at 300 x 300 dpi; the driver prints at 180 dpi\n"},
        {test_support::raster_stream({empty}), "ERROR: no pages in the raster stream\n"},  // libcups takes none
        {test_support::raster_stream({rgb_in_a_byte}), "ERROR: page 1: lines of 4 bytes do not hold 4 pixels\n"},
        {whole.substr(0, whole.size() - 100), "ERROR: page 1: the raster stream ends before the page's last line\n"},
        {"", "ERROR: no pages in the raster stream\n"},
    };
    for (const auto& [stream, error] : cases) {
        const RunResult r = filter(stream);
        EXPECT_EQ(r.status, 1) << error;
        EXPECT_EQ(r.out, "") << error;
        EXPECT_NE(r.err.find(error), std::string::npos) << r.err;
    }
}

TEST(CupsFilter, NeverAPartialPage) {
    // Page 2 is refused: page 1 is complete and the wrapper closed, nothing
    // of page 2 goes out.
    const RasterPage good = page(40, 6, CUPS_CSPACE_RGB, 5);
    const std::string stream = test_support::raster_stream({good, page(3000, 2, CUPS_CSPACE_RGB, 2)});
    const RunResult r = filter(stream);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ERROR: page 2 too large"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.substr(r.out.size() - 1 - kProfileEnd.size()), "\f" + kProfileEnd);
    EXPECT_EQ(decode(r.out), test_support::raster_as_ppm(test_support::raster_stream({good})));
}

TEST(CupsFilter, CommandLines) {
    const std::string stream = test_support::raster_stream({page(2, 2, CUPS_CSPACE_RGB, 2)});
    test_support::RunOptions o;
    o.input = stream;
    const RunResult few = test_support::run_program(kFilter, {"7", "user", "title", "1"}, o);
    EXPECT_EQ(few.status, 1);
    EXPECT_EQ(few.err, "Usage: rastertopclraster job-id user title copies options [file]\n");
    EXPECT_EQ(few.out, "");
    const RunResult copies = filter(stream, "two");
    EXPECT_EQ(copies.status, 1);
    EXPECT_EQ(copies.err, "ERROR: copies must be a whole number from 1 to 9999, not 'two'\n");
    const RunResult missing = test_support::run_program(kFilter, {"7", "user", "title", "1", "", "/nonexistent/r"}, o);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "ERROR: cannot open '/nonexistent/r': No such file or directory\n");
}

}  // namespace
