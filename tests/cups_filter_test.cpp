// The CUPS raster filter on hand-made raster streams (written with libcups):
// pages of every kind for both printers, copies, and every refusal, run as
// CUPS runs a filter.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "pcl/photo_rules.hpp"
#include "support/cups_raster.hpp"
#include "support/images.hpp"
#include "support/interpreter.hpp"
#include "support/process.hpp"
#include "support/refusal.hpp"

namespace {

using test_support::esc;
using test_support::RasterPage;
using test_support::RunResult;

const std::string kFilter = RASTERTOPCLRASTER_PATH;
// A driver's job also says the printer's toner saving (off but in draft),
// and the resolution of pages sent at one the printer takes (these at 180
// dpi are sent as a destination size).
const std::string kProfileStart =
    esc("ESC%-12345X") + "@PJL SET ECONOMODE=OFF\r\n@PJL ENTER LANGUAGE=PCL\r\n" + esc("ESCE");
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

// Who makes the copies: the filters before this one (a stream from a pipe,
// when the queue's PPD has CUPS make them), else this filter: a PCL 5c
// printer told to print each page that many times (uncollated, one-sided),
// or the pages sent again (a PaintJet XL's, or collated).
TEST(CupsFilter, WhoMakesTheCopies) {
    const RasterPage one = page(20, 5, CUPS_CSPACE_RGB, 3), two = page(30, 4, CUPS_CSPACE_W, 5);
    const std::string stream = test_support::raster_stream({one, two});
    const std::string p1 = test_support::raster_as_ppm(test_support::raster_stream({one}));
    const std::string p2 = test_support::raster_as_ppm(test_support::raster_stream({two}));
    RasterPage paintjet_one = one, paintjet_two = two;
    paintjet_one.printer = paintjet_two.printer = 1;
    const std::string paintjet = test_support::raster_stream({paintjet_one, paintjet_two});
    // The same pages on two papers, Letter then A4.
    RasterPage on_letter = one, on_a4 = two;
    const auto put_on = [](RasterPage& p, unsigned width, unsigned length) {
        p.page_size[0] = width;
        p.page_size[1] = length;
        const unsigned box[] = {18, 18, width - 18, length - 18};
        std::copy(std::begin(box), std::end(box), p.box);
    };
    put_on(on_letter, 612, 792);
    put_on(on_a4, 595, 842);
    const std::string two_papers = test_support::raster_stream({on_letter, on_a4});
    // A PPD that leaves the copies to the printer, as the driver's do.
    char ppd[] = "/tmp/pclraster-ppd-XXXXXX";
    ::close(::mkstemp(ppd));
    std::ofstream(ppd) << "*PPD-Adobe: \"4.3\"\n*cupsManualCopies: False\n";
    // One that does not say: CUPS makes the copies of a pipe's stream.
    char silent_ppd[] = "/tmp/pclraster-ppd-XXXXXX";
    ::close(::mkstemp(silent_ppd));
    std::ofstream(silent_ppd) << "*PPD-Adobe: \"4.3\"\n*ModelName: \"x\"\n";
    // One that collates unless the job says not, as this driver's do.
    char collating_ppd[] = "/tmp/pclraster-ppd-XXXXXX";
    ::close(::mkstemp(collating_ppd));
    std::ofstream(collating_ppd) << "*PPD-Adobe: \"4.3\"\n*cupsManualCopies: False\n*DefaultCollate: True\n";
    struct Case {
        const char* name;
        std::string stream;
        bool from_file;
        const char* ppd;  // none when null
        std::string options;
        std::string pages;  // what the job decodes to
        bool copies_command;
    };
    const Case cases[] = {
        {"from a file, uncollated", stream, true, nullptr, "", p1 + p2, true},
        {"from a file, collated", stream, true, nullptr, "Collate=True", p1 + p2 + p1 + p2, false},
        {"from a file, collated, on two papers", two_papers, true, nullptr, "Collate=True", p1 + p2 + p1 + p2, false},
        {"from a file, a PaintJet XL's", paintjet, true, nullptr, "", p1 + p1 + p2 + p2, false},
        {"from a pipe, the copies made before", stream, false, nullptr, "", p1 + p2, false},
        {"from a pipe, a PPD that does not say who makes them", stream, false, silent_ppd, "", p1 + p2, false},
        {"from a pipe, left to the printer", stream, false, ppd, "", p1 + p2, true},
        {"from a pipe, left to the printer, collated", stream, false, ppd, "Collate=True", p1 + p2 + p1 + p2, false},
        {"a queue that collates unless the job says", stream, false, collating_ppd, "", p1 + p2 + p1 + p2, false},
        {"a queue that collates, a job that says not", stream, false, collating_ppd, "Collate=False", p1 + p2, true},
        {"a queue that collates, a job uncollated by IPP", stream, true, collating_ppd,
         "multiple-document-handling=separate-documents-uncollated-copies", p1 + p2, true},
    };
    for (const Case& c : cases) {
        test_support::RunOptions o;
        if (c.ppd != nullptr) o.environment = {std::string("PPD=") + c.ppd};
        RunResult r;
        if (c.from_file) {
            char path[] = "/tmp/pclraster-raster-XXXXXX";
            ::close(::mkstemp(path));
            std::ofstream(path, std::ios::binary) << c.stream;
            r = test_support::run_program(kFilter, {"7", "user", "title", "2", c.options, path}, o);
            std::remove(path);
        } else {
            o.input = c.stream;
            r = test_support::run_program(kFilter, {"7", "user", "title", "2", c.options}, o);
        }
        ASSERT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_EQ(decode(r.out), c.pages) << c.name;
        EXPECT_EQ(count(r.out, esc("ESC&l2X")), c.copies_command ? 1u : 0u) << c.name;
        const bool copies = c.from_file || c.ppd == ppd || c.ppd == collating_ppd;
        EXPECT_NE(r.err.find(copies ? "PAGE: 1 2\nINFO: Printing page 2\nPAGE: 2 2\n"
                                    : "PAGE: 1 1\nINFO: Printing page 2\nPAGE: 2 1\n"),
                  std::string::npos)
            << c.name << r.err;
    }
    std::remove(ppd);
    std::remove(silent_ppd);
    std::remove(collating_ppd);
}

TEST(CupsFilter, RefusesWhatTheJobCannotCarry) {
    RasterPage cmyk{4, 2, CUPS_CSPACE_CMYK, 8, 0, std::vector<std::uint8_t>(32, 9)};
    RasterPage deep{4, 2, CUPS_CSPACE_RGB, 16, 0, std::vector<std::uint8_t>(48, 9)};
    // Each printer's resolutions and limits: a PaintJet XL's pages are
    // 180 dpi and at most 2048 pixels wide, a PCL 5c printer's 150, 300 or
    // 600 dpi (and 180 from queues of the first PPD) and 10200 wide.
    RasterPage paintjet_at_300{4, 2, CUPS_CSPACE_RGB, 8, 1, std::vector<std::uint8_t>(24, 9), 300};
    RasterPage paintjet_wide_at_300{3000, 2, CUPS_CSPACE_W, 8, 1, std::vector<std::uint8_t>(6000, 9), 300};
    RasterPage paintjet_too_wide{2049, 3, CUPS_CSPACE_W, 8, 1, std::vector<std::uint8_t>(2049 * 3, 9)};
    RasterPage at_720{4, 2, CUPS_CSPACE_RGB, 8, 0, std::vector<std::uint8_t>(24, 9), 720};
    RasterPage wide_at_720{20000, 1, CUPS_CSPACE_W, 8, 0, std::vector<std::uint8_t>(20000, 9), 720};
    RasterPage too_wide_at_600{10201, 1, CUPS_CSPACE_W, 8, 0, std::vector<std::uint8_t>(10201, 9), 600};
    RasterPage not_square = at_720;
    not_square.resolution_y = 300;
    // Across, a resolution the driver prints at; down, another.
    RasterPage twice_as_tall{4, 2, CUPS_CSPACE_RGB, 8, 0, std::vector<std::uint8_t>(24, 9), 300};
    twice_as_tall.resolution_y = 600;
    RasterPage empty{2, 0, CUPS_CSPACE_RGB, 8, 0, {}};
    RasterPage rgb_in_a_byte{4, 2, CUPS_CSPACE_RGB, 8, 0, std::vector<std::uint8_t>(8, 9), 180, 8};
    const std::string whole = test_support::raster_stream({page(100, 50, CUPS_CSPACE_RGB, 9)});
    // A sheet past the custom sizes the PPD offers.
    RasterPage too_long = page(10, 4, CUPS_CSPACE_RGB, 3);
    too_long.page_size[0] = 612;
    too_long.page_size[1] = 1300;
    const unsigned box[] = {18, 18, 594, 1282};
    std::copy(std::begin(box), std::end(box), too_long.box);
    const std::pair<std::string, std::string> cases[] = {
        {test_support::raster_stream({too_long}),
         "ERROR: page 1: a sheet of 612 x 1300 points; the printer takes sheets from 216 x 360 to 842 x 1224 "
         "points\n"},
        {test_support::raster_stream({paintjet_too_wide}),
         "ERROR: page 1 too large: 2049 x 3 pixels at 180 dpi, at most 2048 x 32767\n"},
        {test_support::raster_stream({too_wide_at_600}),
         "ERROR: page 1 too large: 10201 x 1 pixels at 600 dpi, at most 10200 x 32767\n"},
        {test_support::raster_stream({cmyk}),
         "ERROR: page 1 in an unsupported colour space or order; the driver takes chunky RGB or grey\n"},
        {test_support::raster_stream({deep}), "ERROR: page 1 of 16 bits a colour; the driver takes 8\n"},
        {test_support::raster_stream({paintjet_at_300}),
         "ERROR: page 1 at 300 x 300 dpi; the driver prints at 180 dpi\n"},
        {test_support::raster_stream({at_720}),
         "ERROR: page 1 at 720 x 720 dpi; the driver prints at 150, 180, 300 or 600 dpi\n"},
        {test_support::raster_stream({not_square}),
         "ERROR: page 1 at 720 x 300 dpi; the driver prints at 150, 180, 300 or 600 dpi\n"},
        {test_support::raster_stream({twice_as_tall}),
         "ERROR: page 1 at 300 x 600 dpi; the driver prints at 150, 180, 300 or 600 dpi\n"},
        // The resolution is checked before the size.
        {test_support::raster_stream({paintjet_wide_at_300}),
         "ERROR: page 1 at 300 x 300 dpi; the driver prints at 180 dpi\n"},
        {test_support::raster_stream({wide_at_720}),
         "ERROR: page 1 at 720 x 720 dpi; the driver prints at 150, 180, 300 or 600 dpi\n"},
        {test_support::raster_stream({empty}), "ERROR: no pages in the raster stream\n"},  // libcups takes none
        {test_support::raster_stream({rgb_in_a_byte}), "ERROR: page 1: lines of 4 bytes do not hold 4 pixels\n"},
        {whole.substr(0, whole.size() - 100), "ERROR: page 1: the raster stream ends before the page's last line\n"},
        {"RaS3junk", "ERROR: no pages in the raster stream\n"},
        {"junk", "ERROR: no pages in the raster stream\n"},
    };
    for (const auto& [stream, error] : cases) {
        const RunResult r = filter(stream);
        EXPECT_EQ(r.status, 1) << error;
        EXPECT_EQ(r.out, "") << error;
        EXPECT_NE(r.err.find(error), std::string::npos) << r.err;
    }
}

// A stream of no pages (a page selection that kept none: an empty stream,
// or its sync word alone) completes, with a warning and no job.
TEST(CupsFilter, NoPagesCompletes) {
    for (const std::string& stream : {std::string(), std::string("RaS3")}) {
        const RunResult r = filter(stream);
        EXPECT_EQ(r.status, 0) << stream.size();
        EXPECT_EQ(r.out, "") << stream.size();
        EXPECT_EQ(r.err, "WARNING: no pages in the raster stream\n") << stream.size();
    }
}

TEST(CupsFilter, NeverAPartialPage) {
    // Page 2 is refused: page 1 is complete and the wrapper closed, nothing
    // of page 2 goes out.
    const RasterPage good = page(40, 6, CUPS_CSPACE_RGB, 5);
    const std::string stream = test_support::raster_stream({good, page(10201, 2, CUPS_CSPACE_RGB, 2)});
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
    EXPECT_EQ(few.err, "ERROR: Usage: rastertopclraster job-id user title copies options [file]\n");
    EXPECT_EQ(few.out, "");
    const RunResult copies = filter(stream, "two");
    EXPECT_EQ(copies.status, 1);
    EXPECT_EQ(copies.err, "ERROR: copies must be a whole number from 1 to 9999, not 'two'\n");
    const RunResult missing = test_support::run_program(kFilter, {"7", "user", "title", "1", "", "/nonexistent/r"}, o);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "ERROR: cannot open '/nonexistent/r': No such file or directory\n");
}

}  // namespace

namespace {

// The stream versions libcups writes, each read back through the filter.
struct StreamVersion {
    const char* name;
    cups_mode_t mode;
};
constexpr StreamVersion kVersions[] = {
    {"version 3", CUPS_RASTER_WRITE},
    {"version 2, compressed", CUPS_RASTER_WRITE_COMPRESSED},
    {"PWG", CUPS_RASTER_WRITE_PWG},
    {"Apple", CUPS_RASTER_WRITE_APPLE},
};

// A 64 x 1 line whose first pixel is black and the rest ff 00 00: PackBits
// makes it shorter, so every copy must select PackBits again after the end
// of raster graphics of the copy before has reset the method.
RasterPage packable_line(unsigned printer) {
    RasterPage p{64, 1, CUPS_CSPACE_SRGB, 8, printer, {}};
    for (unsigned x = 0; x < 64; ++x) {
        const std::uint8_t red = x == 0 ? 0 : 0xff;
        p.samples.insert(p.samples.end(), {red, 0, 0});
    }
    return p;
}

TEST(CupsFilter, EveryCopyFromAFileDecodesToThePage) {
    for (const StreamVersion& version : kVersions) {
        for (unsigned printer : {0u, 1u}) {
            const std::string stream = test_support::raster_stream({packable_line(printer)}, version.mode);
            const std::string once = test_support::raster_as_ppm(stream);
            const std::string label = std::string(version.name) + ", printer " + std::to_string(printer);
            // A PCL 5c printer prints the copies of each page itself (Apple
            // raster carries no printer: its pages are all for one).
            const RunResult r = filter_file(stream, "2");
            ASSERT_EQ(r.status, 0) << label << ": " << r.err;
            const bool pcl5c = r.out.rfind(esc("ESC%-12345X"), 0) == 0;
            EXPECT_EQ(decode(r.out), pcl5c ? once : once + once) << label;
            EXPECT_EQ(count(r.out, esc("ESC*b2m")), pcl5c ? 1u : 2u) << label;
            const RunResult three = filter_file(stream, "3", "Collate=True");
            EXPECT_EQ(decode(three.out), once + once + once) << label;
        }
    }
}

// A later page that cannot be read fails the job: the pages before it are
// whole, the job is closed, and the error names the page.
TEST(CupsFilter, APageThatCannotBeReadFailsTheJob) {
    // A PWG or Apple raster page covers its whole sheet: the smallest the
    // printer takes, 3 x 5 in.
    const RasterPage good = page(540, 900, CUPS_CSPACE_RGB, 5);
    const RasterPage no_height{2, 0, CUPS_CSPACE_RGB, 8, 0, {}};
    for (const StreamVersion& version : kVersions) {
        const std::string one = test_support::raster_stream({good}, version.mode);
        const std::string two = test_support::raster_stream({good, good}, version.mode);
        // The job of the first page alone (placed on its sheet, where the
        // printer cannot print the sheet's edges).
        const RunResult alone = filter(one);
        ASSERT_EQ(alone.status, 0) << version.name << "\n" << alone.err;
        const std::string expected_one = decode(alone.out);
        // The second page's header cut short: what two pages hold beyond
        // one, past the header's first field (a name, often empty) and
        // before its end (Apple raster's page header is 32 bytes).
        const std::string second_header = two.substr(one.size(), version.mode == CUPS_RASTER_WRITE_APPLE ? 20 : 400);
        struct Case {
            std::string name;
            std::string stream;
            int status;
            std::string log;
        };
        const std::vector<Case> cases = {
            {"a header cut short", one + second_header, 1,
             "ERROR: page 2: the raster stream ends inside the page header\n"},
            {"a page of height 0 between two good pages",
             test_support::raster_stream({good, no_height, good}, version.mode), 1,
             "ERROR: page 2: a page header the raster library cannot read\n"},
            {"zeros after the last page", one + std::string(10, '\0'), 0,
             "WARNING: 10 bytes of padding after the last page ignored\n"},
            {"a line feed after the last page", one + "\n", 0,
             "WARNING: 1 bytes of padding after the last page ignored\n"},
        };
        for (const Case& c : cases) {
            const std::string label = std::string(version.name) + ": " + c.name;
            const RunResult r = filter(c.stream);
            EXPECT_EQ(r.status, c.status) << label << "\n" << r.err;
            EXPECT_NE(r.err.find(c.log), std::string::npos) << label << "\n" << r.err;
            EXPECT_TRUE(decode(r.out) == expected_one) << label;  // (a page too large for a diff)
            EXPECT_EQ(r.out.substr(r.out.size() - 1 - kProfileEnd.size()), "\f" + kProfileEnd) << label;
        }
        // A clean end says nothing more.
        const RunResult clean = filter(two);
        EXPECT_EQ(clean.status, 0) << version.name;
        EXPECT_EQ(clean.err.find("WARNING"), std::string::npos) << version.name << clean.err;
    }
}

// Values of the stream that are no colour space or order libcups names are
// refused as unsupported, without reading them as one (the sanitizers check
// that). The values are written into the header's bytes, after the sync word.
TEST(CupsFilter, RefusesColourSpacesAndOrdersPastTheKnownOnes) {
    const std::string stream = test_support::raster_stream({page(4, 2, CUPS_CSPACE_RGB, 3)});
    const std::pair<std::size_t, std::uint32_t> cases[] = {
        {offsetof(cups_page_header2_t, cupsColorSpace), 64},
        {offsetof(cups_page_header2_t, cupsColorSpace), 1000},
        {offsetof(cups_page_header2_t, cupsColorOrder), 4},
        {offsetof(cups_page_header2_t, cupsColorOrder), 77},
    };
    for (const auto& [offset, value] : cases) {
        std::string patched = stream;
        std::memcpy(patched.data() + 4 + offset, &value, sizeof value);
        const RunResult r = filter(patched);
        test_support::expect_refusal(
            r, "ERROR: page 1 in an unsupported colour space or order; the driver takes chunky RGB or grey\n",
            std::to_string(offset) + " " + std::to_string(value));
    }
}

TEST(CupsFilter, CollatedAsCupsFiltersTakeIt) {
    const RasterPage one = page(20, 5, CUPS_CSPACE_RGB, 3), two = page(30, 4, CUPS_CSPACE_W, 5);
    const std::string stream = test_support::raster_stream({one, two});
    const std::string p1 = test_support::raster_as_ppm(test_support::raster_stream({one}));
    const std::string p2 = test_support::raster_as_ppm(test_support::raster_stream({two}));
    const std::pair<const char*, bool> cases[] = {
        {"Collate=True", true},
        {"Collate=TRUE", true},
        {"Collate=true", true},
        {"Collate=yes", true},
        {"Collate=on", true},
        {"Collate=False", false},
        {"Collate=no", false},
        {"multiple-document-handling=separate-documents-collated-copies", true},
        {"multiple-document-handling=single-document", true},
        {"multiple-document-handling=single-document-new-sheet", true},
        {"multiple-document-handling=separate-documents-uncollated-copies", false},
        {"", false},
    };
    for (const auto& [options, collated] : cases) {
        // Uncollated, the printer prints each page's copies itself.
        const RunResult r = filter_file(stream, "2", options);
        ASSERT_EQ(r.status, 0) << options << r.err;
        EXPECT_EQ(decode(r.out), collated ? p1 + p2 + p1 + p2 : p1 + p2) << options;
        EXPECT_EQ(count(r.out, esc("ESC&l2X")), collated ? 0u : 1u) << options;
    }
}

// Copies of a document printed on both sides, made by the filter from a
// file: each copy starts on the front of a sheet. Uncollated, each sheet
// (front and back) is sent again, and a last sheet of one page is sent
// again alone, on a sheet of its own ("ESC&a1G": the front of the next
// sheet); collated, the document is sent again whole, starting on a new
// sheet when it ended on a front.
TEST(CupsFilter, CopiesOfATwoSidedDocumentStartOnAFront) {
    const auto on_letter = [](unsigned width, unsigned height, bool duplex) {
        RasterPage p = page(width, height, CUPS_CSPACE_RGB, 5);
        p.page_size[0] = 612;
        p.page_size[1] = 792;
        const unsigned box[] = {18, 18, 594, 774};
        std::copy(std::begin(box), std::end(box), p.box);
        p.duplex = duplex;
        return p;
    };
    const std::string front = esc("ESC&a1G");
    struct Case {
        const char* name;
        int pages;
        bool duplex;
        std::string options;
        std::vector<int> order;   // the pages printed, by number
        std::vector<int> fronts;  // before which of them the front of a sheet is selected
    };
    const Case cases[] = {
        {"uncollated, three pages", 3, true, "", {1, 2, 1, 2, 3, 3}, {5}},
        {"collated, three pages", 3, true, "Collate=True", {1, 2, 3, 1, 2, 3}, {3}},
        {"collated, two pages", 2, true, "Collate=True", {1, 2, 1, 2}, {}},
        {"uncollated, two pages", 2, true, "", {1, 2, 1, 2}, {}},
        {"one-sided, uncollated: the printer's copies", 3, false, "", {1, 2, 3}, {}},
        {"one-sided, collated", 3, false, "Collate=True", {1, 2, 3, 1, 2, 3}, {}},
    };
    for (const Case& c : cases) {
        std::vector<RasterPage> pages;
        std::vector<std::string> images;
        for (int i = 0; i < c.pages; ++i) {
            pages.push_back(on_letter(20 + 5 * static_cast<unsigned>(i), 4 + static_cast<unsigned>(i), c.duplex));
            images.push_back(test_support::raster_as_ppm(test_support::raster_stream({pages.back()})));
        }
        const RunResult r = filter_file(test_support::raster_stream(pages), "2", c.options);
        ASSERT_EQ(r.status, 0) << c.name << r.err;
        std::string expected;
        for (int number : c.order) expected += images[static_cast<std::size_t>(number - 1)];
        EXPECT_EQ(decode(r.out), expected) << c.name;
        // Where the fronts are selected: after which form feeds.
        std::vector<int> fronts;
        int feeds = 0;
        for (std::size_t at = 0; at < r.out.size(); ++at) {
            if (r.out[at] == '\f') ++feeds;
            if (r.out.compare(at, front.size(), front) == 0) fronts.push_back(feeds);
        }
        EXPECT_EQ(fronts, c.fronts) << c.name;
        EXPECT_EQ(count(r.out, esc("ESC&l1S")), c.duplex ? 1u : 0u) << c.name;
        // Printed, every copy of every page is there.
        if (test_support::interpreter_found()) {
            EXPECT_EQ(test_support::pages_printed(r.out), 2 * c.pages) << c.name;
        }
    }
}

TEST(CupsFilter, CopiesAreDigitsOnly) {
    const std::string stream = test_support::raster_stream({page(2, 2, CUPS_CSPACE_RGB, 2)});
    for (const char* copies : {" 2", "+3", "2 ", "-1", "0", "10000", "", "1e2", "99999999999999999999"}) {
        const RunResult r = filter(stream, copies);
        test_support::expect_refusal(
            r, "ERROR: copies must be a whole number from 1 to 9999, not '" + std::string(copies) + "'\n", copies);
    }
    for (const char* copies : {"1", "9999", "007"}) EXPECT_EQ(filter(stream, copies).status, 0) << copies;
}

TEST(CupsFilter, ReadAndWriteErrorsAreReported) {
    const std::string stream = test_support::raster_stream({page(200, 50, CUPS_CSPACE_RGB, 9)});
    test_support::RunOptions o;
    o.input = stream;
    const RunResult directory = test_support::run_program(kFilter, {"7", "user", "title", "1", "", "/tmp"}, o);
    test_support::expect_refusal(directory, "ERROR: error reading '/tmp': Is a directory\n", "a directory");
    o.stdout_reader_gone = true;
    const RunResult gone = test_support::run_program(kFilter, {"7", "user", "title", "1", ""}, o);
    EXPECT_EQ(gone.status, 1);
    EXPECT_NE(gone.err.find("ERROR: error writing output: Broken pipe\n"), std::string::npos) << gone.err;
}

}  // namespace

namespace {

// Each queue option's choices, as the PPD puts them in the page header,
// against the commands they put in the job, for both printers.
TEST(CupsFilter, QueueOptionsReachTheJob) {
    struct Case {
        unsigned quality, render, dark;
        std::string quality_command;  // "" when none
        std::string settings_end;     // how the raster settings sequence ends
    };
    const Case cases[] = {
        {0, 0, 0, "", "0J"},   {1, 0, 0, esc("ESC*o1Q"), "0J"},
        {0, 4, 0, "", "4J"},   {0, 3, 0, "", "3J"},
        {0, 7, 0, "", "7J"},   {0, 5, 0, "", "0J"},  // no render algorithm of the queue's: the printer's default
        {0, 0, 1, "", "1k0J"}, {1, 4, 1, esc("ESC*o1Q"), "1k4J"},
    };
    for (unsigned printer : {0u, 1u}) {
        for (const Case& c : cases) {
            RasterPage p = page(12, 3, CUPS_CSPACE_RGB, 4, printer);
            p.quality = c.quality;
            p.render = c.render;
            p.dark = c.dark;
            const RunResult r = filter(test_support::raster_stream({p}));
            const std::string label = "printer " + std::to_string(printer) + ", quality " + std::to_string(c.quality) +
                                      ", render " + std::to_string(c.render) + ", dark " + std::to_string(c.dark);
            ASSERT_EQ(r.status, 0) << label << r.err;
            const std::string settings =
                printer == 0 ? esc("ESC*t48h12v") + c.settings_end : esc("ESC*t180r") + c.settings_end;
            EXPECT_NE(r.out.find(esc("ESC*r12s3T") + c.quality_command + settings + esc("ESC*v18W")), std::string::npos)
                << label;
            EXPECT_EQ(count(r.out, esc("ESC*o")), c.quality_command.empty() ? 0u : 1u) << label;
        }
    }
}

// A grey page of every level goes out as a palette of 256 greys for a PCL 5c
// printer: one byte a pixel.
TEST(CupsFilter, GreyPagesInOneByteAPixel) {
    RasterPage grey{256, 4, CUPS_CSPACE_W, 8, 0, {}};
    for (unsigned i = 0; i < 256 * 4; ++i) grey.samples.push_back(static_cast<std::uint8_t>(i * 7 % 256));
    const std::string stream = test_support::raster_stream({grey});
    const RunResult r = filter(stream);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(esc("ESC*v18W") + std::string("\0\1\x08", 3)), std::string::npos);
    EXPECT_EQ(decode(r.out), test_support::raster_as_ppm(stream));
}

// Progress through each page every 128 lines, as the page's share printed
// (CUPS's job-media-progress), apart from the job's message.
TEST(CupsFilter, ProgressThroughEachPage) {
    const RunResult r =
        filter(test_support::raster_stream({page(20, 300, CUPS_CSPACE_W, 3), page(5, 2, CUPS_CSPACE_W, 2)}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "INFO: Printing page 1\nATTR: job-media-progress=42\nATTR: job-media-progress=85\n"
              "PAGE: 1 1\nINFO: Printing page 2\nPAGE: 2 1\n");
}

// The printer is a setup option: the first page's choice holds for the job.
TEST(CupsFilter, TheFirstPageChoosesThePrinter) {
    const RasterPage pcl5c = page(10, 2, CUPS_CSPACE_RGB, 3, 0), paintjet = page(10, 2, CUPS_CSPACE_RGB, 3, 1);
    const RunResult wrapped = filter(test_support::raster_stream({pcl5c, paintjet}));
    ASSERT_EQ(wrapped.status, 0) << wrapped.err;
    EXPECT_EQ(count(wrapped.out, esc("ESC%-12345X")), 2u);
    EXPECT_EQ(count(wrapped.out, esc("ESC*t40h8v0J")), 2u);
    const RunResult plain = filter(test_support::raster_stream({paintjet, pcl5c}));
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(count(plain.out, esc("ESC%-12345X")), 0u);
    EXPECT_EQ(count(plain.out, esc("ESC*t180r0J")), 2u);
}

}  // namespace

namespace {

// The filter reading a pipe: `first` is written, and once the job's first
// bytes have come out the filter is sent SIGTERM, as CUPS cancels a job,
// while it waits for the rest of the stream.
struct CancelledRun : RunResult {
    bool first_page_missing = false;  // no byte of the job came before the deadline
};
constexpr int kFirstPageDeadlineMs = 20000;

CancelledRun cancelled_after(const std::string& first) {
    const int err = ::memfd_create("stderr", 0);
    const test_support::PipedProcess child = test_support::start_piped(kFilter, {"7", "user", "title", "1", ""}, err);
    const pid_t pid = child.pid;
    const bool written = ::write(child.to_input, first.data(), first.size()) == static_cast<ssize_t>(first.size());
    CancelledRun r;
    char chunk[65536];
    // The first page, flushed whole; a filter that holds it back would keep
    // this read waiting for ever, so the wait has a deadline of its own.
    pollfd ready{child.from_output, POLLIN, 0};
    ssize_t n = ::poll(&ready, 1, kFirstPageDeadlineMs) == 1 ? ::read(child.from_output, chunk, sizeof chunk) : -1;
    if (n > 0) r.out.append(chunk, static_cast<std::size_t>(n));
    if (n <= 0) {
        r.first_page_missing = true;
        ::kill(pid, SIGKILL);
    }
    ::kill(pid, SIGTERM);
    while ((n = ::read(child.from_output, chunk, sizeof chunk)) > 0) r.out.append(chunk, static_cast<std::size_t>(n));
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(child.to_input);
    ::close(child.from_output);
    r.status = !written ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.err = test_support::read_descriptor(err);
    ::close(err);
    return r;
}

TEST(CupsFilter, CancellingClosesTheJob) {
    for (unsigned printer : {0u, 1u}) {
        const RasterPage one = page(60, 20, CUPS_CSPACE_RGB, 7, printer);
        const std::string two = test_support::raster_stream({one, one});
        const std::string first = test_support::raster_stream({one});
        // The first page and half of the second page's header.
        const CancelledRun r = cancelled_after(two.substr(0, first.size() + 900));
        ASSERT_FALSE(r.first_page_missing) << "printer " << printer << ": the first page did not come out within "
                                           << kFirstPageDeadlineMs / 1000 << " s of its raster";
        EXPECT_EQ(r.status, 0) << printer;
        EXPECT_NE(r.err.find("INFO: the job was cancelled\n"), std::string::npos) << r.err;
        const std::string end = printer == 0 ? "\f" + kProfileEnd : esc("ESC*rC\f");
        ASSERT_GT(r.out.size(), end.size());
        EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end) << printer;
        EXPECT_EQ(decode(r.out), test_support::raster_as_ppm(first)) << printer;
    }
}

// The filter stopped at the edges of a cancel: the chain before it gone (its
// stream ended inside a page) a moment before its own SIGTERM comes, as
// CUPS cancels a chain; and its printer no longer taking bytes.
TEST(CupsFilter, CancelledAtTheEdges) {
    const RasterPage small = page(60, 20, CUPS_CSPACE_RGB, 7);
    RasterPage large = page(1500, 1000, CUPS_CSPACE_RGB, 3000);  // a job of megabytes
    const std::string two = test_support::raster_stream({small, small});
    const std::string first = test_support::raster_stream({small});
    const std::string end = "\f" + kProfileEnd;
    struct Case {
        const char* name;
        std::string stream;
        std::size_t output_first;
        int delay_ms;
        bool output_unread;
        std::string job;  // what the job decodes to
    };
    const Case cases[] = {
        {"the stream ends inside page 2, then the stop", two.substr(0, two.size() - 300), 1, 50, false,
         test_support::raster_as_ppm(first)},
        {"the printer stalls, then the stop", test_support::raster_stream({large}), 1, 0, true, ""},
    };
    for (const Case& c : cases) {
        test_support::SignalRun run;
        run.input = c.stream;
        run.close_input = true;
        run.output_first = c.output_first;
        run.delay_ms = c.delay_ms;
        run.output_unread = c.output_unread;
        const RunResult r = test_support::run_with_signal(kFilter, {"7", "user", "title", "1", ""}, run);
        ASSERT_NE(r.status, test_support::kDidNotEnd) << c.name << ": still running 10 s after its stop";
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_NE(r.err.find("INFO: the job was cancelled\n"), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(r.err.find("ends"), std::string::npos) << c.name << "\n" << r.err;
        if (c.output_unread) continue;
        EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end) << c.name;
        EXPECT_EQ(decode(r.out), c.job) << c.name;
    }
}

}  // namespace

namespace {

// A sheet of paper with its code and where its logical page begins.
struct Sheet {
    const char* name;
    unsigned width, length;  // points
    int code;                // ESC&l#A
    int logical_left;        // 1/300 inch
    bool interpreter_knows;  // the test interpreter has the size
};
constexpr Sheet kSheets[] = {
    {"Letter", 612, 792, 2, 75, true},
    {"Legal", 612, 1008, 3, 75, true},
    {"Executive", 522, 756, 1, 75, true},
    {"Tabloid", 792, 1224, 6, 75, true},
    {"A4", 595, 842, 26, 71, true},
    {"A3", 842, 1191, 27, 71, true},
    {"A5", 420, 595, 25, 71, false},
    {"B5", 499, 709, 100, 71, true},
    {"JIS B5", 516, 729, 45, 71, false},
    {"Com-10", 297, 684, 81, 75, true},
    {"Monarch", 279, 540, 80, 75, true},
    {"DL", 312, 624, 90, 71, true},
    {"C5", 459, 649, 91, 71, true},
    {"A6", 297, 420, 24, 71, false},
    {"JIS B4", 729, 1032, 46, 71, false},
    {"Hagaki", 284, 419, 71, 71, false},
    {"Oufuku", 420, 567, 72, 71, false},
    // Sizes without a code, and a size of no paper: custom sheets (the
    // interpreter prints them at their size).
    {"5 x 7 in", 360, 504, 101, 75, true},
    {"4 x 6 in", 288, 432, 101, 75, true},
    {"custom 7 x 9 in", 504, 648, 101, 75, true},
};

// The commands that select a sheet (one-sided): its size for a custom one.
std::string paper_commands(const Sheet& sheet) {
    std::string size;
    if (sheet.code == 101) {
        size = "ESC&f" + std::to_string(sheet.width * 10) + "IESC&f" + std::to_string(sheet.length * 10) + "J";
    }
    return esc("ESC&l0S" + size + "ESC&l" + std::to_string(sheet.code) + "AESC&l0O");
}

// A framed page covering the box (left, bottom, right, top), at `dpi`.
RasterPage framed_page(const Sheet& sheet, unsigned left, unsigned bottom, unsigned right, unsigned top,
                       unsigned dpi = 180) {
    RasterPage p{(right - left) * dpi / 72, (top - bottom) * dpi / 72, CUPS_CSPACE_W, 8, 0, {}, dpi};
    for (unsigned y = 0; y < p.height; ++y) {
        for (unsigned x = 0; x < p.width; ++x) {
            const bool edge = x < 3 || y < 3 || x + 3 >= p.width || y + 3 >= p.height;
            p.samples.push_back(edge ? 0 : 255);
        }
    }
    p.page_size[0] = sheet.width;
    p.page_size[1] = sheet.length;
    const unsigned box[] = {left, bottom, right, top};
    std::copy(std::begin(box), std::end(box), p.box);
    return p;
}

// Every page of a PCL 5c printer puts its raster's corner where the imaging
// bounding box says, across from the logical page's left edge and down from
// the sheet's top (top margin 0); the sheet (duplex, paper, portrait) is
// selected before the first page and again only when it changes.
TEST(CupsFilter, PagesArePlacedOnTheirPaper) {
    // Small rasters: the commands depend on the sheet and the box alone.
    const auto boxed = [](const Sheet& sheet, unsigned left, unsigned bottom, unsigned right, unsigned top,
                          unsigned width = 10) {
        RasterPage p = page(width, 4, CUPS_CSPACE_W, 3);
        p.page_size[0] = sheet.width;
        p.page_size[1] = sheet.length;
        const unsigned box[] = {left, bottom, right, top};
        std::copy(std::begin(box), std::end(box), p.box);
        return p;
    };
    for (const Sheet& sheet : kSheets) {
        const RasterPage whole = boxed(sheet, 18, 18, sheet.width - 18, sheet.length - 18);
        const RasterPage inset = boxed(sheet, 72, 144, 144, sheet.length - 36);  // an image CUPS placed
        const RunResult r = filter(test_support::raster_stream({whole, inset}));
        ASSERT_EQ(r.status, 0) << sheet.name << r.err;
        const std::string paper = paper_commands(sheet);
        EXPECT_NE(r.out.find(paper + esc("ESC&l0EESC*p" + std::to_string(75 - sheet.logical_left) + "x75YESC*r")),
                  std::string::npos)
            << sheet.name;
        EXPECT_NE(r.out.find(esc("\fESC&l0EESC*p" + std::to_string(300 - sheet.logical_left) + "x150YESC*r")),
                  std::string::npos)
            << sheet.name;
        EXPECT_EQ(count(r.out, paper), 1u) << sheet.name;
    }
    // At the edges of what counts as a box and as a paper: a box that
    // reaches the sheet's top is still a box, and ISO sizes that arrive a
    // point off are still their paper, with its logical page.
    struct Edge {
        Sheet sheet;
        unsigned left, bottom, right, top;
        std::string commands;  // from the paper to the cursor
    };
    const Edge edges[] = {
        // Its corner is left of the logical page: of the raster's 100
        // columns, the 45 that cannot print (1/4 inch at 180 dpi) are
        // dropped, the rest stay in place.
        {{"a box to the top of Letter", 612, 792, 2, 75, false},
         0,
         0,
         612,
         792,
         esc("ESC&l2AESC&l0OESC&l0EESC*p0x0YESC*r55s4T")},
        {{"A4 a point wide", 596, 842, 26, 71, false}, 18, 18, 578, 824, esc("ESC&l26AESC&l0OESC&l0EESC*p4x75Y")},
        {{"A4 a point short", 595, 841, 26, 71, false}, 18, 18, 577, 823, esc("ESC&l26AESC&l0OESC&l0EESC*p4x75Y")},
        {{"ISO B5 a point off", 498, 708, 100, 71, false}, 18, 18, 480, 690, esc("ESC&l100AESC&l0OESC&l0EESC*p4x75Y")},
    };
    for (const Edge& e : edges) {
        const RunResult r =
            filter(test_support::raster_stream({boxed(e.sheet, e.left, e.bottom, e.right, e.top, 100)}));
        ASSERT_EQ(r.status, 0) << e.sheet.name << r.err;
        EXPECT_NE(r.out.find(e.commands), std::string::npos) << e.sheet.name;
    }
    // Another sheet, and back: each change selects it.
    const RasterPage letter = boxed(kSheets[0], 18, 18, 594, 774), a4 = boxed(kSheets[4], 18, 18, 577, 824);
    const std::string changes = filter(test_support::raster_stream({letter, a4, a4, letter})).out;
    EXPECT_EQ(count(changes, esc("ESC&l0SESC&l2AESC&l0O")), 2u);
    EXPECT_EQ(count(changes, esc("ESC&l0SESC&l26AESC&l0O")), 1u);
    // A custom size is sent as a custom sheet, its size in decipoints; a
    // header without a box is not placed, nor is any page for a PaintJet XL.
    RasterPage custom = framed_page(kSheets[0], 18, 18, 200, 300);
    custom.page_size[0] = 400;
    const RunResult r = filter(test_support::raster_stream({custom}));
    EXPECT_NE(r.out.find(esc("ESC&l0SESC&f4000IESC&f7920JESC&l101AESC&l0OESC&l0E")), std::string::npos);
    EXPECT_EQ(filter(test_support::raster_stream({page(10, 3, CUPS_CSPACE_RGB, 2)})).out.find(esc("ESC*p")),
              std::string::npos);
    RasterPage paintjet = framed_page(kSheets[0], 18, 18, 100, 100);
    paintjet.printer = 1;
    EXPECT_EQ(filter(test_support::raster_stream({paintjet})).out.find(esc("ESC*p")), std::string::npos);
}

// Printed on a PCL 5c interpreter, a framed page lands where its box says,
// within a pixel at 300 dpi, on every paper the interpreter has.
TEST(CupsFilter, PlacedPagesPrintWhereTheDocumentPutsThem) {
    if (!test_support::interpreter_found()) GTEST_SKIP() << test_support::kNoInterpreter;
    for (const Sheet& sheet : kSheets) {
        if (!sheet.interpreter_knows) continue;
        // A box inside every sheet; the whole printable area of the two
        // families of sizes (US and ISO), whose logical pages differ.
        std::vector<std::array<unsigned, 4>> boxes = {{100, 200, 220, sheet.length - 50}};
        if (sheet.code == 2 || sheet.code == 26) boxes.push_back({18, 18, sheet.width - 18, sheet.length - 18});
        for (const auto& [left, bottom, right, top] : boxes) {
            const RasterPage framed = framed_page(sheet, left, bottom, right, top);
            const RunResult r = filter(test_support::raster_stream({framed}));
            ASSERT_EQ(r.status, 0) << r.err;
            const test_support::Sheet printed = test_support::print_at_300_dpi(r.out);
            const std::string label = std::string(sheet.name) + " box " + std::to_string(left) + "," +
                                      std::to_string(bottom) + "," + std::to_string(right) + "," + std::to_string(top);
            // The paper selected (ISO sheets are whole millimetres, not points).
            EXPECT_NEAR(printed.cols, sheet.width * 300.0 / 72, 3.0) << label;
            EXPECT_NEAR(printed.rows, sheet.length * 300.0 / 72, 3.0) << label;
            // The raster's corner where the box says, its far edges where its
            // 180-dpi pixels end.
            const double x = left * 300.0 / 72, y = (sheet.length - top) * 300.0 / 72;
            EXPECT_NEAR(printed.left, x, 1.0) << label;
            EXPECT_NEAR(printed.top, y, 1.0) << label;
            EXPECT_NEAR(printed.right + 1, x + framed.width * 300.0 / 180, 1.0) << label;
            EXPECT_NEAR(printed.bottom + 1, y + framed.height * 300.0 / 180, 1.0) << label;
        }
    }
}

// At the PCL 5c printer's own resolutions, a framed page lands where its box
// says within a pixel at that resolution: on a US and an ISO sheet (their
// logical pages differ) and an envelope.
// A photograph (a page whose pixels are nearly all unlike their
// neighbours) goes at half its resolution at normal quality, and a draft at
// half (a photograph's at a quarter): each printed where its box says,
// within a pixel at the resolution it was sent at; at high quality, and at
// a resolution the job names, it keeps its own.
TEST(CupsFilter, PhotographsAndDraftsGoAtLowerResolutionsInPlace) {
    std::mt19937 rng(27);
    std::uniform_int_distribution<int> noise(60, 200);
    const Sheet& letter = kSheets[0];
    const unsigned left = 101, bottom = 203, right = left + 120, top = letter.length - 47;
    // A black frame around noise, or around white.
    const auto page_at_600 = [&](bool photograph, unsigned quality) {
        RasterPage p{(right - left) * 600 / 72, (top - bottom) * 600 / 72, CUPS_CSPACE_RGB, 8, 0, {}, 600};
        for (unsigned y = 0; y < p.height; ++y) {
            for (unsigned x = 0; x < p.width; ++x) {
                const bool edge = x < 6 || y < 6 || x + 6 >= p.width || y + 6 >= p.height;
                for (int k = 0; k < 3; ++k) {
                    p.samples.push_back(edge ? 0 : photograph ? static_cast<std::uint8_t>(noise(rng)) : 255);
                }
            }
        }
        p.page_size[0] = letter.width;
        p.page_size[1] = letter.length;
        const unsigned box[] = {left, bottom, right, top};
        std::copy(std::begin(box), std::end(box), p.box);
        p.quality = quality;
        return p;
    };
    struct Case {
        const char* name;
        bool photograph;
        unsigned quality;  // cupsInteger1: 0 normal, 1 high, 2 draft
        std::string options;
        int sent_at;
    };
    const Case cases[] = {
        {"a photograph", true, 0, "", 300},
        {"a photograph at high quality", true, 1, "", 600},
        {"a photograph at a resolution named", true, 0, "Resolution=600x600dpi", 600},
        {"a drawing", false, 0, "", 600},
        {"a draft drawing", false, 2, "", 300},
        {"a draft photograph", true, 2, "", 150},
    };
    for (const Case& c : cases) {
        const RasterPage page = page_at_600(c.photograph, c.quality);
        const RunResult r = filter(test_support::raster_stream({page}), "1", c.options);
        ASSERT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_NE(r.out.find(esc("ESC*t" + std::to_string(c.sent_at) + "r")), std::string::npos) << c.name;
        if (!test_support::interpreter_found()) continue;
        const test_support::Sheet printed = test_support::print_at(r.out, 300);
        const double x = left * 300 / 72.0, y = (letter.length - top) * 300 / 72.0;
        const double pixel = 300.0 / c.sent_at;  // a pixel as sent, in the printed sheet's
        EXPECT_NEAR(printed.left, x, std::max(1.0, pixel)) << c.name;
        EXPECT_NEAR(printed.top, y, std::max(1.0, pixel)) << c.name;
        EXPECT_NEAR(printed.right + 1, x + page.width / 2.0, std::max(1.0, pixel)) << c.name;
        EXPECT_NEAR(printed.bottom + 1, y + page.height / 2.0, std::max(1.0, pixel)) << c.name;
    }
}

// A draft keeps its hairlines at full strength and in their colour, on a
// page of any number of colours: a 2-pixel black line across the grid of
// cells the draft halves, and a 1-pixel red one, over a background of
// thousands of colours in flat 8-pixel squares (each cell of it the
// average, as before), sent at half of 600 dpi.
TEST(CupsFilter, ADraftKeepsItsHairlines) {
    constexpr unsigned kWidth = 320, kHeight = 160, kBlackColumn = 101, kRedRow = 51;
    const auto background = [](unsigned x, unsigned y) {
        return test_support::Pixel{150 + (x / 8) % 64, 150 + (y / 8) % 64, 230};
    };
    RasterPage p{kWidth, kHeight, CUPS_CSPACE_RGB, 8, 0, {}, 600};
    for (unsigned y = 0; y < kHeight; ++y) {
        for (unsigned x = 0; x < kWidth; ++x) {
            test_support::Pixel c = background(x, y);
            if (y == kRedRow) c = {255, 0, 0};
            if (x == kBlackColumn || x == kBlackColumn + 1) c = {0, 0, 0};
            p.samples.insert(p.samples.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                                               static_cast<std::uint8_t>(c.b)});
        }
    }
    p.quality = 2;  // draft
    const RunResult r = filter(test_support::raster_stream({p}));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.out.find(esc("ESC*t300r")), std::string::npos) << "not sent at half its resolution";
    const std::vector<std::string> images = test_support::images_of(decode(r.out));
    ASSERT_EQ(images.size(), 1u);
    const std::string header = "P6\n" + std::to_string(kWidth / 2) + " " + std::to_string(kHeight / 2) + "\n255\n";
    ASSERT_EQ(images[0].substr(0, header.size()), header);
    const auto sent = [&](unsigned x, unsigned y) {
        const std::size_t at = header.size() + 3 * (std::size_t{y} * (kWidth / 2) + x);
        const auto v = [&](std::size_t k) { return static_cast<unsigned char>(images[0][at + k]); };
        return test_support::Pixel{v(0), v(1), v(2)};
    };
    const test_support::Pixel black{0, 0, 0}, red{255, 0, 0};
    for (unsigned y = 0; y < kHeight / 2; ++y) {
        // Columns 101 and 102 fall in cells 50 and 51: both print black.
        EXPECT_EQ(sent(kBlackColumn / 2, y), black) << "row " << y;
        EXPECT_EQ(sent(kBlackColumn / 2 + 1, y), black) << "row " << y;
    }
    for (unsigned x = 0; x < kWidth / 2; ++x) {
        if (x == kBlackColumn / 2 || x == kBlackColumn / 2 + 1) continue;
        EXPECT_EQ(sent(x, kRedRow / 2), red) << "column " << x;
    }
    // Away from the lines every cell is its 2 x 2 pixels' average: one
    // flat colour here.
    EXPECT_EQ(sent(10, 10), background(20, 20));
    EXPECT_EQ(sent(140, 70), background(280, 140));
}

// A page of a photograph and text goes in two raster blocks: the
// photograph at half the page's resolution, each printed 2 x 2 pixels the
// average of the page's, the text at the page's own, every pixel as it is,
// text over the photograph too (the photograph's cells under it the
// average of the rest); both placed exactly, the text's white leaving the
// photograph printed: on the sheet pcldecode shows, and on the one the
// interpreter prints.
TEST(CupsFilter, APhotographBesideTextGoesAtItsOwnResolution) {
    constexpr unsigned kCols = 1000, kRows = 800, kPhoto = 512;  // 600 dpi; the photograph 512 x 512
    constexpr unsigned kLeft = 108, kTop = 720;                  // points: 1.5 in from the left, 1 in from the top
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> noise(40, 220);
    // Text over the photograph: a bar 3 pixels high (odd, across the cells)
    // and a stem 5 wide.
    const auto over_photo = [](unsigned x, unsigned y) {
        return (y >= 101 && y < 104 && x >= 51 && x < 301) || (x >= 401 && x < 406 && y >= 201 && y < 401);
    };
    RasterPage p{kCols, kRows, CUPS_CSPACE_RGB, 8, 0, {}, 600};
    for (unsigned y = 0; y < kRows; ++y) {
        for (unsigned x = 0; x < kCols; ++x) {
            if (x < kPhoto && y < kPhoto) {
                if (over_photo(x, y)) {
                    p.samples.insert(p.samples.end(), {0, 0, 0});
                    continue;
                }
                for (int k = 0; k < 3; ++k) p.samples.push_back(static_cast<std::uint8_t>(noise(rng)));
                continue;
            }
            const bool stroke = y % 12 < 2 && x % 30 < 22;  // text-like bars
            const bool hairline = y == 700;                 // red, one pixel high
            const std::uint8_t r = stroke ? 0 : 255, g = stroke || hairline ? 0 : 255, b = g;
            p.samples.insert(p.samples.end(), {r, g, b});
        }
    }
    const Sheet& letter = kSheets[0];
    p.page_size[0] = letter.width;
    p.page_size[1] = letter.length;
    const unsigned box[] = {kLeft, kTop - kRows * 72 / 600, kLeft + kCols * 72 / 600, kTop};
    std::copy(std::begin(box), std::end(box), p.box);
    const RunResult r = filter(test_support::raster_stream({p}));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t photo_at = r.out.find(esc("ESC*t300r0J")), text_at = r.out.find(esc("ESC*t600r0J"));
    ASSERT_NE(photo_at, std::string::npos) << "no block at 300 dpi";
    ASSERT_NE(text_at, std::string::npos) << "no block at 600 dpi";
    EXPECT_LT(photo_at, text_at) << "the photograph goes first, the text over it";
    EXPECT_NE(r.out.find(esc("ESC*r256s256T")), std::string::npos) << "the photograph's block is not 256 x 256";
    // The sheet as pcldecode shows it, and as the interpreter prints it.
    // pcldecode's sheet holds each cell's average exactly (rounded: 0, 0, 1, 1
    // gives 1); the interpreter's colours may differ from it by one.
    const auto check = [&](const std::string& sheet, const char* who, int tolerance) {
        const std::size_t sheet_cols = letter.width * 600 / 72, sheet_rows = letter.length * 600 / 72;
        ASSERT_GE(sheet.size(), 3 * sheet_cols * sheet_rows) << who;
        const std::size_t header = sheet.size() - 3 * sheet_cols * sheet_rows;
        const std::size_t left = kLeft * 600 / 72, top = (letter.length - kTop) * 600 / 72;
        const auto on_sheet = [&](unsigned x, unsigned y, unsigned k) {
            const std::size_t at = header + 3 * ((top + y) * sheet_cols + left + x) + k;
            return static_cast<int>(static_cast<unsigned char>(sheet[at]));
        };
        const auto on_page = [&](unsigned x, unsigned y, unsigned k) {
            return static_cast<int>(p.samples[3 * (static_cast<std::size_t>(y) * kCols + x) + k]);
        };
        int photo_off = 0, text_off = 0;
        for (unsigned y = 0; y < kRows; ++y) {
            for (unsigned x = 0; x < kCols; ++x) {
                for (unsigned k = 0; k < 3; ++k) {
                    if (x < kPhoto && y < kPhoto && !over_photo(x, y)) {
                        // The cell's average, of its pixels that are not text.
                        const unsigned cx = x & ~1u, cy = y & ~1u;
                        int sum = 0, n = 0;
                        for (unsigned dy = 0; dy < 2; ++dy) {
                            for (unsigned dx = 0; dx < 2; ++dx) {
                                if (over_photo(cx + dx, cy + dy)) continue;
                                sum += on_page(cx + dx, cy + dy, k);
                                ++n;
                            }
                        }
                        photo_off += std::abs(on_sheet(x, y, k) - (sum + n / 2) / n) > tolerance ? 1 : 0;
                    } else {
                        text_off += on_sheet(x, y, k) != on_page(x, y, k) ? 1 : 0;
                    }
                }
            }
        }
        EXPECT_EQ(photo_off, 0) << who << ": samples of the photograph printed other than their cells' averages";
        EXPECT_EQ(text_off, 0) << who << ": samples of the text printed other than the page's";
    };
    test_support::RunOptions o;
    o.input = r.out;
    const RunResult decoded = test_support::run_program(test_support::pcldecode_path(), {"-s", "600"}, o);
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    check(decoded.out, "pcldecode", 0);
    if (!test_support::interpreter_found()) GTEST_SKIP() << test_support::kNoInterpreter;
    std::string sheet;
    test_support::print_at(r.out, 600, &sheet);
    check(sheet, "the interpreter", 1);
}

// A 600-dpi page put on Letter, its top-left corner `left_pt` points from
// the sheet's left and an inch down, printed by the filter (its photograph
// in a block of its own at 300 dpi) and decoded as the sheet at 600 dpi:
// at(x, y, k) is what prints of the page's pixel (x, y).
class PrintedOnLetter {
public:
    explicit PrintedOnLetter(RasterPage page, unsigned left_pt = 72) : left_(std::size_t{left_pt} * 600 / 72) {
        const Sheet& letter = kSheets[0];
        page.page_size[0] = letter.width;
        page.page_size[1] = letter.length;
        const unsigned box[] = {left_pt, 720 - page.height * 72 / 600, left_pt + page.width * 72 / 600, 720};
        std::copy(std::begin(box), std::end(box), page.box);
        const RunResult r = filter(test_support::raster_stream({page}));
        EXPECT_EQ(r.status, 0) << r.err;
        photo_block_ = r.out.find(esc("ESC*t300r")) != std::string::npos;
        job_ = r.out;
        test_support::RunOptions o;
        o.input = r.out;
        const RunResult decoded = test_support::run_program(test_support::pcldecode_path(), {"-s", "600"}, o);
        EXPECT_EQ(decoded.status, 0) << decoded.err;
        sheet_ = decoded.out;
        cols_ = letter.width * 600 / 72;
        const std::size_t rows = letter.length * 600 / 72;
        whole_ = sheet_.size() >= 3 * cols_ * rows;
        header_ = whole_ ? sheet_.size() - 3 * cols_ * rows : 0;
        top_ = (letter.length - 720) * 600 / 72;
    }
    // Whether the job sent a block at 300 dpi, and the sheet came whole.
    bool photo_block() const { return photo_block_; }
    bool whole() const { return whole_; }
    const std::string& job() const { return job_; }
    int at(unsigned x, unsigned y, unsigned k) const {
        return static_cast<unsigned char>(sheet_[header_ + 3 * ((top_ + y) * cols_ + left_ + x) + k]);
    }

private:
    std::string job_, sheet_;
    std::size_t cols_ = 0, header_ = 0, left_, top_ = 0;
    bool photo_block_ = false, whole_ = false;
};

// A photograph on white paper whose edges fall on odd rows and columns:
// its edge rows and columns print as the page has them, and the paper
// beside it stays white, on the sheet pcldecode shows (no cell of the
// photograph's block takes in the paper beside it).
TEST(CupsFilter, APhotographsEdgesPrintAsThePageHasThem) {
    constexpr unsigned kCols = 800, kRows = 700;                             // 600 dpi
    constexpr unsigned kLeft = 101, kTop = 51, kRight = 613, kBottom = 563;  // the photograph, odd at every edge
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(30, 220);
    RasterPage p{kCols, kRows, CUPS_CSPACE_RGB, 8, 0, {}, 600};
    const auto in_photo = [&](unsigned x, unsigned y) { return x >= kLeft && x < kRight && y >= kTop && y < kBottom; };
    for (unsigned y = 0; y < kRows; ++y) {
        for (unsigned x = 0; x < kCols; ++x) {
            for (int k = 0; k < 3; ++k)
                p.samples.push_back(in_photo(x, y) ? static_cast<std::uint8_t>(noise(rng)) : 255);
        }
    }
    const PrintedOnLetter printed(p);
    ASSERT_TRUE(printed.photo_block()) << "the photograph went in no block of its own";
    ASSERT_TRUE(printed.whole());
    int paper_off = 0, edge_off = 0;
    for (unsigned y = 0; y < kRows; ++y) {
        for (unsigned x = 0; x < kCols; ++x) {
            const bool edge = in_photo(x, y) && (x == kLeft || x == kRight - 1 || y == kTop || y == kBottom - 1);
            if (in_photo(x, y) && !edge) continue;
            for (unsigned k = 0; k < 3; ++k) {
                const std::uint8_t wanted = p.samples[3 * (static_cast<std::size_t>(y) * kCols + x) + k];
                (edge ? edge_off : paper_off) += printed.at(x, y, k) != wanted ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(paper_off, 0) << "the paper beside the photograph printed other than white";
    EXPECT_EQ(edge_off, 0) << "the photograph's edge rows and columns printed other than the page's";
}

// A photograph whose rows run on, the same, three rows past its tiles' top
// and bottom (too few for a tile of their own): its box grows to take them
// in, to the photograph's own edges on odd rows, and its whole cells leave
// the outermost row at each end to the rest of the page. That row repeats
// the box's first (or last) row, but is not blanked as those are, and
// prints as the page has it; the box's first and last rows print its
// cells, not the rows beside them sent again.
TEST(CupsFilter, RowsThatRepeatAcrossAPhotographsEdgePrintAsThePageHasThem) {
    constexpr unsigned kCols = 640, kRows = 256;
    constexpr unsigned kLeft = 64, kRight = 576, kTop = 64, kBottom = 160;  // its tiles, 32 pixels a side
    constexpr unsigned kAbove = 61, kBelow = 163;                           // the rows the photograph runs on to
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> noise(30, 220);
    RasterPage p{kCols, kRows, CUPS_CSPACE_RGB, 8, 0, {}, 600};
    p.samples.assign(3 * static_cast<std::size_t>(kCols) * kRows, 255);
    const auto at = [&](unsigned x, unsigned y) { return 3 * (static_cast<std::size_t>(y) * kCols + x); };
    for (unsigned y = kTop; y < kBottom; ++y) {
        for (unsigned x = kLeft; x < kRight; ++x) {
            for (unsigned k = 0; k < 3; ++k) p.samples[at(x, y) + k] = static_cast<std::uint8_t>(noise(rng));
        }
    }
    for (unsigned y = kAbove; y < kTop; ++y) std::copy_n(&p.samples[at(0, kTop)], 3 * kCols, &p.samples[at(0, y)]);
    for (unsigned y = kBottom; y < kBelow; ++y) {
        std::copy_n(&p.samples[at(0, kBottom - 1)], 3 * kCols, &p.samples[at(0, y)]);
    }
    const PrintedOnLetter sheet(p);
    ASSERT_TRUE(sheet.photo_block()) << "the photograph was not sent at 300 dpi";
    ASSERT_TRUE(sheet.whole());
    const auto printed = [&](unsigned x, unsigned y, unsigned k) { return sheet.at(x, y, k); };
    const auto on_page = [&](unsigned x, unsigned y, unsigned k) { return static_cast<int>(p.samples[at(x, y) + k]); };
    struct Row {
        unsigned y;
        bool cells;  // the box's: its 2 x 2 cells' averages
    };
    for (const Row row : {Row{kAbove, false}, Row{kAbove + 1, true}, Row{kTop, true}, Row{kBottom - 2, true},
                          Row{kBelow - 3, true}, Row{kBelow - 1, false}}) {
        int off = 0;
        for (unsigned x = kLeft; x < kRight; ++x) {
            for (unsigned k = 0; k < 3; ++k) {
                int expected = on_page(x, row.y, k);
                if (row.cells) {
                    const unsigned cx = x & ~1U, cy = row.y & ~1U;
                    expected = (on_page(cx, cy, k) + on_page(cx + 1, cy, k) + on_page(cx, cy + 1, k) +
                                on_page(cx + 1, cy + 1, k) + 2) /
                               4;
                }
                off += printed(x, row.y, k) != expected ? 1 : 0;
            }
        }
        EXPECT_EQ(off, 0) << "row " << row.y << " printed other than " << (row.cells ? "its cells" : "the page has it");
    }
}

// A page placed partly left of the printer's logical page (its first
// columns cannot print and are dropped): a line down across a photograph
// prints in its own column, over the photograph and past it, and the
// photograph's cells where they are.
TEST(CupsFilter, ALineOverAPhotographOnAPagePartlyOffTheLogicalPageStaysInItsColumn) {
    constexpr unsigned kCols = 640, kRows = 256;
    constexpr unsigned kLeft = 224, kRight = 608, kTop = 64, kBottom = 192, kLine = 401;
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> noise(30, 220);
    RasterPage p{kCols, kRows, CUPS_CSPACE_RGB, 8, 0, {}, 600};
    p.samples.assign(3 * static_cast<std::size_t>(kCols) * kRows, 255);
    const auto at = [&](unsigned x, unsigned y) { return 3 * (static_cast<std::size_t>(y) * kCols + x); };
    for (unsigned y = 0; y < kRows; ++y) {
        for (unsigned x = 0; x < kCols; ++x) {
            const bool photo = x >= kLeft && x < kRight && y >= kTop && y < kBottom;
            for (unsigned k = 0; k < 3; ++k) {
                if (x == kLine && y >= 16 && y < 240) p.samples[at(x, y) + k] = 0;
                else if (photo) p.samples[at(x, y) + k] = static_cast<std::uint8_t>(noise(rng));
            }
        }
    }
    // At the sheet's left edge: the quarter inch left of the logical page
    // (150 columns at 600 dpi) is dropped.
    const PrintedOnLetter sheet(p, 0);
    ASSERT_TRUE(sheet.photo_block()) << "the photograph was not sent at 300 dpi";
    ASSERT_TRUE(sheet.whole());
    const auto printed = [&](unsigned x, unsigned y, unsigned k) { return sheet.at(x, y, k); };
    const auto on_page = [&](unsigned x, unsigned y, unsigned k) { return static_cast<int>(p.samples[at(x, y) + k]); };
    int line_off = 0, cells_off = 0;
    for (unsigned y = 16; y < 240; ++y) {
        for (unsigned k = 0; k < 3; ++k) line_off += printed(kLine, y, k) != 0 ? 1 : 0;
    }
    for (unsigned y = kTop; y < kBottom; ++y) {
        for (unsigned x = kLeft; x < kRight; ++x) {
            if (x / 2 == kLine / 2) continue;  // the line's cells
            for (unsigned k = 0; k < 3; ++k) {
                const unsigned cx = x & ~1U, cy = y & ~1U;
                const int cell = (on_page(cx, cy, k) + on_page(cx + 1, cy, k) + on_page(cx, cy + 1, k) +
                                  on_page(cx + 1, cy + 1, k) + 2) /
                                 4;
                cells_off += printed(x, y, k) != cell ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(line_off, 0) << "the line did not print black in its own column";
    EXPECT_EQ(cells_off, 0) << "the photograph's cells printed other than their averages, or a line beside them";
}

// A photograph with text and lines above it and a gradient below: the rows
// it does not cross go in a raster of their own, in a palette where their
// colours fit one (the text's, above) and in direct colour where they do
// not (the gradient's 320 colours, below), each placed at its first row;
// on the sheet pcldecode shows, everything but the photograph prints
// exactly as the page has it.
TEST(CupsFilter, TheRowsAPhotographDoesNotCrossGoInAPaletteWhereOneHoldsThem) {
    constexpr unsigned kCols = 640, kRows = 720;
    constexpr unsigned kLeft = 64, kRight = 576, kTop = 200, kBottom = 400;
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> noise(30, 220);
    RasterPage p{kCols, kRows, CUPS_CSPACE_RGB, 8, 0, {}, 600};
    const auto photo = [&](unsigned x, unsigned y) { return x >= kLeft && x < kRight && y >= kTop && y < kBottom; };
    for (unsigned y = 0; y < kRows; ++y) {
        for (unsigned x = 0; x < kCols; ++x) {
            if (photo(x, y)) {
                for (int k = 0; k < 3; ++k) p.samples.push_back(static_cast<std::uint8_t>(noise(rng)));
            } else if (y >= 21 && y < 150 && y % 9 < 3 && x % 13 < 8) {  // text-like, from an odd row
                p.samples.insert(p.samples.end(), {0, 0, 0});
            } else if (y == 160 || y == 161) {
                p.samples.insert(p.samples.end(), {200, 30, 40});
            } else if (y >= 470 && y < 560 && x < 320) {  // a gradient: 320 colours
                p.samples.insert(p.samples.end(), {static_cast<std::uint8_t>(x % 256), static_cast<std::uint8_t>(x / 2),
                                                   static_cast<std::uint8_t>(255 - x / 2)});
            } else {
                p.samples.insert(p.samples.end(), {255, 255, 255});
            }
        }
    }
    PrintedOnLetter sheet(p);
    ASSERT_TRUE(sheet.photo_block()) << "the photograph was not sent at 300 dpi";
    ASSERT_TRUE(sheet.whole());
    EXPECT_NE(sheet.job().find(esc("ESC*v18W") + std::string("\0\1", 2)), std::string::npos)
        << "no raster of the page went in a palette";
    int off = 0;
    for (unsigned y = 0; y < kRows; ++y) {
        for (unsigned x = 0; x < kCols; ++x) {
            if (photo(x, y)) continue;
            for (unsigned k = 0; k < 3; ++k) {
                off += sheet.at(x, y, k) != p.samples[3 * (static_cast<std::size_t>(y) * kCols + x) + k] ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(off, 0) << "the page beside the photograph printed other than it is";
    // In draft the rows above the photograph go at 300 dpi in a palette too,
    // each cell its pixels' colour, or black where it holds text's black.
    RasterPage draft = p;
    draft.quality = 2;
    const PrintedOnLetter drafted(draft);
    ASSERT_TRUE(drafted.whole());
    EXPECT_NE(drafted.job().find(esc("ESC*v18W") + std::string("\0\1", 2)), std::string::npos)
        << "no raster of the draft went in a palette";
    int draft_off = 0;
    for (unsigned y = 0; y < kTop - 8; ++y) {
        for (unsigned x = 0; x < kCols; ++x) {
            const unsigned cx = x & ~1U, cy = y & ~1U;
            bool black = false;
            for (unsigned dy = 0; dy < 2; ++dy) {
                for (unsigned dx = 0; dx < 2; ++dx) black = black || p.samples[3 * ((cy + dy) * kCols + cx + dx)] == 0;
            }
            for (unsigned k = 0; k < 3; ++k) {
                const int expected = black ? 0 : p.samples[3 * (static_cast<std::size_t>(cy) * kCols + cx) + k];
                draft_off += drafted.at(x, y, k) != expected ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(draft_off, 0) << "the draft's rows above the photograph printed other than their cells";
}

// A picture scaled up 8.8-fold (a 68-ppi image on a page of 600 dpi, its
// squares 8 or 9 pixels a side) at odd edges, with text below it: it goes
// at 300 dpi, each cell its first pixel, so that on the sheet pcldecode
// shows each of its pixels is the page's or the one left of, above or
// above-left of it (its squares' edges move by less than a cell), and the
// text prints exactly; the job is under two thirds of the one sent at 600
// dpi throughout (High).
TEST(CupsFilter, AnImageScaledUpGoesAtHalfTheResolutionItsSquaresWhole) {
    constexpr unsigned kCols = 640, kRows = 560;
    constexpr unsigned kLeft = 61, kTop = 45, kRight = 581, kBottom = 495;
    const auto hash = [](unsigned x, unsigned y) { return (x * 73856093U ^ y * 19349663U) % 251; };
    RasterPage p{kCols, kRows, CUPS_CSPACE_RGB, 8, 0, {}, 600};
    const auto image = [&](unsigned x, unsigned y) { return x >= kLeft && x < kRight && y >= kTop && y < kBottom; };
    for (unsigned y = 0; y < kRows; ++y) {
        for (unsigned x = 0; x < kCols; ++x) {
            if (image(x, y)) {
                const auto sx = static_cast<unsigned>((x - kLeft) / 8.8), sy = static_cast<unsigned>((y - kTop) / 8.8);
                p.samples.insert(p.samples.end(), {static_cast<std::uint8_t>(hash(sx, sy)),
                                                   static_cast<std::uint8_t>(hash(sy, sx)), 40});
            } else if (y >= 510 && y < 540 && y % 6 < 2 && x % 11 < 7) {
                p.samples.insert(p.samples.end(), {0, 0, 0});
            } else {
                p.samples.insert(p.samples.end(), {255, 255, 255});
            }
        }
    }
    const auto on_page = [&](unsigned x, unsigned y, unsigned k) {
        return static_cast<int>(p.samples[3 * (static_cast<std::size_t>(y) * kCols + x) + k]);
    };
    const PrintedOnLetter sheet(p);
    ASSERT_TRUE(sheet.photo_block()) << "the picture was not sent at 300 dpi";
    ASSERT_TRUE(sheet.whole());
    int off = 0;
    for (unsigned y = 0; y < kRows; ++y) {
        for (unsigned x = 0; x < kCols; ++x) {
            const auto same_as = [&](unsigned px, unsigned py) {
                for (unsigned k = 0; k < 3; ++k) {
                    if (sheet.at(x, y, k) != on_page(px, py, k)) return false;
                }
                return true;
            };
            const bool near = image(x, y) && x > 0 && y > 0
                                  ? same_as(x, y) || same_as(x - 1, y) || same_as(x, y - 1) || same_as(x - 1, y - 1)
                                  : same_as(x, y);
            off += near ? 0 : 1;
        }
    }
    EXPECT_EQ(off, 0) << "pixels printed other than the page's, or farther than a cell from them";
    RasterPage high = p;
    high.quality = 1;
    const PrintedOnLetter at_600(high);
    EXPECT_LT(3 * sheet.job().size(), 2 * at_600.job().size()) << "the picture did not get cheaper";
}

// A page of a photograph with a black line down across it that runs on past
// its bottom, a band of flat red right below it, and a white run inside it,
// printed at normal quality: on the sheet pcldecode shows, the line prints
// black where it crosses the photograph and past it, the band and the row
// just below the photograph whole, the paper white, and the white run white
// over the photograph, which is not averaged with it. At draft the line and
// the white run still show where they cross it.
TEST(CupsFilter, WhatIsLaidOverAndBesideAPhotographPrintsWhole) {
    constexpr unsigned kCols = 640, kRows = 560;
    constexpr unsigned kLeft = 64, kTop = 64, kRight = 576, kBottom = 448;
    constexpr unsigned kLine = 301, kBandEnd = 460, kRunRow = 200, kRunFrom = 100, kRunTo = 140;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> noise(30, 220);
    const auto photo = [&](unsigned x, unsigned y) { return x >= kLeft && x < kRight && y >= kTop && y < kBottom; };
    const auto line = [&](unsigned x, unsigned y) { return x == kLine && y >= 20 && y < 520; };
    const auto band = [&](unsigned x, unsigned y) { return x >= kLeft && x < kRight && y >= kBottom && y < kBandEnd; };
    const auto white_run = [&](unsigned x, unsigned y) { return y == kRunRow && x >= kRunFrom && x < kRunTo; };
    RasterPage p{kCols, kRows, CUPS_CSPACE_RGB, 8, 0, {}, 600};
    for (unsigned y = 0; y < kRows; ++y) {
        for (unsigned x = 0; x < kCols; ++x) {
            if (line(x, y)) {
                p.samples.insert(p.samples.end(), {0, 0, 0});
            } else if (band(x, y)) {
                p.samples.insert(p.samples.end(), {220, 0, 0});
            } else if (photo(x, y) && !white_run(x, y)) {
                for (int k = 0; k < 3; ++k) p.samples.push_back(static_cast<std::uint8_t>(noise(rng)));
            } else {
                p.samples.insert(p.samples.end(), {255, 255, 255});
            }
        }
    }
    const Sheet& letter = kSheets[0];
    p.page_size[0] = letter.width;
    p.page_size[1] = letter.length;
    const unsigned box[] = {72, 720 - kRows * 72 / 600, 72 + kCols * 72 / 600, 720};
    std::copy(std::begin(box), std::end(box), p.box);
    const auto sheet_of = [&](const RasterPage& page) {
        const RunResult r = filter(test_support::raster_stream({page}));
        EXPECT_EQ(r.status, 0) << r.err;
        test_support::RunOptions o;
        o.input = r.out;
        const RunResult decoded = test_support::run_program(test_support::pcldecode_path(), {"-s", "600"}, o);
        EXPECT_EQ(decoded.status, 0) << decoded.err;
        return decoded.out;
    };
    const std::size_t sheet_cols = letter.width * 600 / 72, sheet_rows = letter.length * 600 / 72;
    const std::size_t left = 600, top = (letter.length - 720) * 600 / 72;
    const auto printed = [&](const std::string& sheet, unsigned x, unsigned y, unsigned k) {
        const std::size_t header = sheet.size() - 3 * sheet_cols * sheet_rows;
        return static_cast<int>(
            static_cast<unsigned char>(sheet[header + 3 * ((top + y) * sheet_cols + left + x) + k]));
    };
    const auto on_page = [&](unsigned x, unsigned y, unsigned k) {
        return static_cast<int>(p.samples[3 * (static_cast<std::size_t>(y) * kCols + x) + k]);
    };
    const std::string normal = sheet_of(p);
    ASSERT_GE(normal.size(), 3 * sheet_cols * sheet_rows);
    int off = 0;
    for (unsigned y = 0; y < kRows; ++y) {
        for (unsigned x = 0; x < kCols; ++x) {
            if (photo(x, y) && !line(x, y)) continue;  // the photograph's cells, below
            for (unsigned k = 0; k < 3; ++k) off += printed(normal, x, y, k) != on_page(x, y, k) ? 1 : 0;
        }
    }
    EXPECT_EQ(off, 0) << "the line, the band below the photograph or the paper printed other than the page has them";
    // The white run prints where it is, white that covers the photograph
    // beneath it; its cells, the photograph's pixels beside it.
    for (unsigned x = kRunFrom; x < kRunTo; ++x) {
        for (unsigned k = 0; k < 3; ++k) {
            EXPECT_EQ(printed(normal, x, kRunRow, k), pcl::kCoveringWhite) << "the white run at " << x;
        }
    }
    for (unsigned x = kRunFrom; x < kRunTo; x += 2) {
        for (unsigned k = 0; k < 3; ++k) {
            const int below = (on_page(x, kRunRow + 1, k) + on_page(x + 1, kRunRow + 1, k) + 1) / 2;
            EXPECT_EQ(printed(normal, x, kRunRow + 1, k), below) << "the white run's cell at " << x;
        }
    }
    // Draft: the page at 300 dpi, the photograph at 150; the line's cells
    // (2 x 2 pixels where it runs past the photograph, 4 x 4 over it) print
    // black.
    RasterPage draft = p;
    draft.quality = 2;
    const std::string drafted = sheet_of(draft);
    ASSERT_GE(drafted.size(), 3 * sheet_cols * sheet_rows);
    for (const unsigned y : {30u, 100u, 300u, 440u, 500u}) {
        EXPECT_EQ(printed(drafted, kLine, y, 0), 0) << "the line does not show at row " << y << " in draft";
    }
    // And the white run, in the page's cells that hold it.
    for (unsigned x = kRunFrom; x < kRunTo; ++x) {
        EXPECT_EQ(printed(drafted, x, kRunRow, 1), pcl::kCoveringWhite) << "the white run at " << x << " in draft";
    }
}

TEST(CupsFilter, PlacedPagesPrintExactlyAtThePrintersResolutions) {
    if (!test_support::interpreter_found()) GTEST_SKIP() << test_support::kNoInterpreter;
    for (const unsigned dpi : {150u, 300u, 600u}) {
        for (const Sheet& sheet : {kSheets[0], kSheets[4], kSheets[12]}) {
            const unsigned left = 101, bottom = 203, right = left + 120, top = sheet.length - 47;
            const RasterPage framed = framed_page(sheet, left, bottom, right, top, dpi);
            const RunResult r = filter(test_support::raster_stream({framed}));
            ASSERT_EQ(r.status, 0) << r.err;
            const test_support::Sheet printed = test_support::print_at(r.out, static_cast<int>(dpi));
            const std::string label = std::string(sheet.name) + " at " + std::to_string(dpi) + " dpi";
            const double x = left * dpi / 72.0, y = (sheet.length - top) * dpi / 72.0;
            EXPECT_NEAR(printed.left, x, 1.0) << label;
            EXPECT_NEAR(printed.top, y, 1.0) << label;
            EXPECT_NEAR(printed.right + 1, x + framed.width, 1.0) << label;
            EXPECT_NEAR(printed.bottom + 1, y + framed.height, 1.0) << label;
        }
    }
}

}  // namespace
