// The printer application as its clients use it: a server of its own on a
// free loopback port (support/printer_app.hpp) with both printers on file:
// devices, jobs sent with Debian's ipptool (or libcups, where a test must
// time its requests), each job read back with pcldecode and set beside what
// the CUPS filter or pclraster makes of the same input; then the server's
// options, its restart, IPP's conformance tests and a crowd of clients.
// Nothing asks the server to look for devices: that would reach the
// network.
#include <cups/cups.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/control_socket.hpp"
#include "app/documents.hpp"
#include "app/drivers.hpp"
#include "app/job_gate.hpp"
#include "app/takeovers.hpp"
#include "app/log_numbers.hpp"
#include "app/png_document.hpp"
#include "app/printer_features.hpp"
#include "app/renderer.hpp"
#include "app/state_file.hpp"
#include "base/failure.hpp"
#include "pcl/job_commands.hpp"
#include "pcl/printer_models.hpp"
#include "support/cups_filters.hpp"
#include "support/cups_raster.hpp"
#include "support/images.hpp"
#include "support/interpreter.hpp"
#include "support/png.hpp"
#include "support/printer_app.hpp"
#include "support/process.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::AppServer;
using test_support::RasterPage;
using test_support::RunResult;

// The printers each test's server has, by name.
const std::string kPcl5c = "colour";
const std::string kPaintJet = "paintjet";

bool have_ghostscript() { return ::access("/usr/bin/gs", X_OK) == 0; }
const char* const kNoGhostscript = "needs Ghostscript (Debian package ghostscript)";

std::string decode(const std::string& job) {
    test_support::RunOptions o;
    o.input = job;
    const RunResult r = test_support::run_program(test_support::pcldecode_path(), {}, o);
    return r.status == 0 ? r.out : "pcldecode failed: " + r.err;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether every pixel of pcldecode's pages is a grey.
bool all_grey(const std::string& pages) {
    for (const std::string& page : test_support::images_of(pages)) {
        std::size_t pixels = 0;
        for (int line = 0; line < 3; ++line) pixels = page.find('\n', pixels) + 1;  // past the header
        for (std::size_t at = pixels; at + 2 < page.size(); at += 3) {
            if (page[at] != page[at + 1] || page[at] != page[at + 2]) return false;
        }
    }
    return true;
}

// A page of `width` x `height` pixels at `dpi` on a sheet of `sheet` points,
// the raster covering the whole sheet as a PWG raster does: coloured bands,
// a frame and noise enough to need the palette and the rest.
RasterPage sheet_page(unsigned width, unsigned height, unsigned dpi, const unsigned (&sheet)[2], bool grey,
                      unsigned printer = 0) {
    RasterPage p{width, height, grey ? CUPS_CSPACE_SW : CUPS_CSPACE_SRGB, 8, printer, {}};
    p.resolution = dpi;
    p.page_size[0] = sheet[0];
    p.page_size[1] = sheet[1];
    p.box[2] = sheet[0];
    p.box[3] = sheet[1];
    const unsigned channels = grey ? 1 : 3;
    p.samples.assign(std::size_t{width} * height * channels, 255);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            std::uint8_t* px = &p.samples[(std::size_t{y} * width + x) * channels];
            const bool frame = x < 60 || y < 60 || x >= width - 60 || y >= height - 60;
            const bool band = (y / 97) % 3 == 1 && x > width / 5 && x < width * 4 / 5;
            if (frame) {
                std::fill(px, px + channels, 0);
            } else if (band) {
                for (unsigned k = 0; k < channels; ++k) px[k] = static_cast<std::uint8_t>((x * (k + 1) + y) % 251);
            }
        }
    }
    return p;
}

// The job of the CUPS filter for a raster stream, as CUPS runs it.
std::string filter_job(const std::string& stream) {
    test_support::RunOptions o;
    o.input = stream;
    const RunResult r = test_support::run_program(RASTERTOPCLRASTER_PATH, {"1", "user", "title", "1", ""}, o);
    return r.status == 0 ? r.out : "filter failed: " + r.err;
}

// A slow printer port: a pseudo-terminal whose bytes the test reads only
// when it chooses, so that a job stays printing until then.
class PrinterPort {
public:
    PrinterPort() {
        port_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (port_ < 0 || ::grantpt(port_) != 0 || ::unlockpt(port_) != 0) return;
        device_ = ::ptsname(port_);
        held_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY);  // keeps the port open, its bytes raw
        termios raw{};
        ::tcgetattr(held_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(held_, TCSANOW, &raw);
    }
    PrinterPort(const PrinterPort&) = delete;
    PrinterPort& operator=(const PrinterPort&) = delete;
    ~PrinterPort() {
        ::close(held_);
        ::close(port_);
    }
    bool open() const { return held_ >= 0; }
    std::string uri() const { return "file://" + device_; }
    // What the printer sends until it sends nothing for `quiet_ms`.
    std::string read(int quiet_ms = 2000) const {
        std::string received;
        pollfd ready{port_, POLLIN, 0};
        char chunk[65536];
        while (::poll(&ready, 1, quiet_ms) == 1) {
            const ssize_t n = ::read(port_, chunk, sizeof chunk);
            if (n <= 0) break;
            received.append(chunk, static_cast<std::size_t>(n));
        }
        return received;
    }

private:
    int port_ = -1;
    int held_ = -1;
    std::string device_;
};

// A test of ipptool's that prints a PCL file and waits until its job is
// printing.
std::string print_pcl_until_printing(const std::string& job_name) {
    return test_support::ipp_test("Print-Job", "Print-Job",
                                  "\tATTR name job-name \"" + job_name +
                                      "\"\n\tATTR mimeMediaType document-format application/vnd.hp-PCL\n"
                                      "\tFILE $filename\n\tSTATUS successful-ok\n\tEXPECT job-id") +
           test_support::ipp_test(
               "Printing", "Get-Job-Attributes",
               "\tATTR integer job-id $job-id\n\tDELAY 0.1\n\tEXPECT job-state WITH-VALUE 5 REPEAT-NO-MATCH "
               "REPEAT-LIMIT 100");
}

class PrinterApp : public testing::Test {
protected:
    void SetUp() override {
        if (::access("/usr/bin/ipptool", X_OK) != 0) GTEST_SKIP() << "needs ipptool (Debian package cups-ipp-utils)";
        server_ = std::make_unique<AppServer>();
        ASSERT_TRUE(server_->start()) << server_->why();
        ASSERT_TRUE(server_->add_printer(kPcl5c, "pcl5c")) << server_->why();
        ASSERT_TRUE(server_->add_printer(kPaintJet, "paintjet_xl")) << server_->why();
    }

    // A file in the server's folder.
    std::string file(const std::string& name, const std::string& bytes) const {
        const fs::path path = server_->dir() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // Prints and returns what the printer received; fails the test when the
    // job does not complete.
    std::string print(const std::string& printer, const std::string& path, const std::string& job,
                      const std::string& attributes = "") const {
        std::string report;
        EXPECT_TRUE(test_support::print_file(*server_, printer, path, job, attributes, &report))
            << report << server_->why();
        return server_->output(job);
    }

    // A PostScript program of `pages` pages, each numbered in a box of its
    // own place, rendered by Ghostscript into a PDF of `paper`.
    std::string pdf(const std::string& name, int pages, const std::string& paper = "letter") const {
        const std::string ps = file(name + ".ps",
                                    "%!PS\n"
                                    "/Helvetica findfont 24 scalefont setfont\n"
                                    "1 1 " +
                                        std::to_string(pages) +
                                        " { /n exch def\n"
                                        "  0.7 0.1 0.1 setrgbcolor 72 n 60 mul add 90 144 144 rectfill\n"
                                        "  0 0 0.6 setrgbcolor 300 400 120 200 rectfill\n"
                                        "  0 setgray 72 650 moveto (Page ) show n 3 string cvs show\n"
                                        "  2 setlinewidth 40 40 532 712 rectstroke\n"
                                        "  showpage } for\n");
        const std::string out = (server_->dir() / (name + ".pdf")).string();
        const RunResult r =
            test_support::run_program("/usr/bin/gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                                                      "-sPAPERSIZE=" + paper, "-sOutputFile=" + out, ps});
        EXPECT_EQ(r.status, 0) << r.err;
        return out;
    }

    // Adds printer "port" on `port` and prints a PCL job of a megabyte on
    // it, which stays printing until the test reads the port; the printer's
    // URI.
    std::string busy_port_printer(const PrinterPort& port) const {
        EXPECT_TRUE(port.open());
        EXPECT_EQ(server_->command({"add", "-d", "port", "-m", "pcl5c", "-v", port.uri()}).status, 0);
        const std::string uri = server_->printer_uri("port");
        const std::string big = file("big.pcl", "\033E" + std::string(std::size_t{1} << 20, 'x'));
        EXPECT_EQ(test_support::ipptool(*server_, print_pcl_until_printing("first"), {"-t", "-f", big}, uri).status, 0);
        return uri;
    }

    std::unique_ptr<AppServer> server_;
};

// Streamed rasters: the same pages as a PWG raster and an Apple raster
// reach the printer exactly as the CUPS filter sends them (their pages
// covering the whole sheet), on either printer.
TEST_F(PrinterApp, RastersPrintAsTheCupsFilterPrintsThem) {
    const unsigned letter[2] = {612, 792};
    const std::vector<RasterPage> pages = {sheet_page(1275, 1650, 150, letter, false),
                                           sheet_page(1275, 1650, 150, letter, true)};
    const std::string expected = decode(filter_job(test_support::raster_stream(pages)));
    ASSERT_EQ(test_support::images_of(expected).size(), 2U) << expected.substr(0, 200);
    for (const auto& [name, mode] :
         {std::pair{"pwg.pwg", CUPS_RASTER_WRITE_PWG}, std::pair{"apple.urf", CUPS_RASTER_WRITE_APPLE}}) {
        const std::string job = print(kPcl5c, file(name, test_support::raster_stream(pages, mode)), name);
        EXPECT_TRUE(decode(job) == expected) << name << ": the pages differ from the filter's";
        EXPECT_TRUE(ends_with(job, "\033E\033%-12345X")) << name;
    }
    // The PaintJet XL at its one resolution, 180 dpi.
    const std::vector<RasterPage> paintjet = {sheet_page(1530, 1980, 180, letter, false, 1)};
    const std::string job = print(
        kPaintJet, file("paintjet.pwg", test_support::raster_stream(paintjet, CUPS_RASTER_WRITE_PWG)), "paintjet.pwg");
    EXPECT_TRUE(decode(job) == decode(filter_job(test_support::raster_stream(paintjet))));
}

// A PPM, PGM or PBM image prints pixel for pixel at the job's resolution,
// as pclraster prints it; sent as an octet stream, it is known by its magic
// number. A PCL job goes to the printer unchanged.
TEST_F(PrinterApp, ImagesPrintPixelForPixelAndPclAsItIs) {
    const std::string sample = read_file(fs::path(PCLRASTER_SOURCE_DIR) / "examples/sample.ppm");
    const RunResult direct =
        test_support::run_program(test_support::pclraster_path(), {"-pcl5c", "-resolution", "600"}, [&] {
            test_support::RunOptions o;
            o.input = sample;
            return o;
        }());
    ASSERT_EQ(direct.status, 0) << direct.err;
    const std::string expected = decode(direct.out);
    // At the printer's default resolution, 600 dpi.
    const std::string ppm = file("sample.ppm", sample);
    const std::string job = print(kPcl5c, ppm, "sample", "ATTR enum print-quality 4");
    EXPECT_TRUE(decode(job) == expected);
    EXPECT_NE(job.find("\033*t600r"), std::string::npos);
    // Its corner at the printable area's, a quarter inch from the left and
    // top edges (the left one is the logical page's).
    EXPECT_NE(job.find("\033*p0x75Y"), std::string::npos);
    const std::string octets = print(kPcl5c, ppm, "octets", "");
    EXPECT_TRUE(decode(octets) == expected);
    // Every quality keeps the image's pixels: draft is the printer's
    // economy mode; an image of more colours than a palette holds, its
    // pixels all unlike their neighbours, is still printed pixel for pixel,
    // never taken for a photograph and sent at a lower resolution.
    const std::string noise =
        test_support::raw_ppm(test_support::image_of(64, 48, 255, test_support::distinct_colours(64 * 48)));
    const struct {
        const char* quality;
        const std::string& image;
        const char* resolution;
    } qualities[] = {{"3", sample, "\033*t600r"}, {"5", sample, "\033*t600r"}, {"4", noise, "\033*t600r"}};
    for (const auto& q : qualities) {
        const std::string name = std::string("quality-") + q.quality;
        const std::string printed =
            print(kPcl5c, file(name + ".ppm", q.image), name, std::string("ATTR enum print-quality ") + q.quality);
        EXPECT_NE(printed.find(q.resolution), std::string::npos) << name;
        EXPECT_TRUE(decode(printed) == (&q.image == &noise ? noise : expected)) << name;
        if (std::string(q.quality) == "3") {
            EXPECT_NE(printed.find("ECONOMODE=ON"), std::string::npos) << name;
        }
    }

    const test_support::Image grey = test_support::image_of(40, 30, 255, test_support::distinct_colours(7));
    std::string pgm = "P5\n40 30\n255\n";
    for (const test_support::Pixel& p : grey.pixels) pgm += static_cast<char>(p.g);
    EXPECT_EQ(test_support::images_of(decode(print(kPaintJet, file("grey.pgm", pgm), "grey"))).size(), 1U);

    const std::string pcl = direct.out;
    EXPECT_TRUE(print(kPcl5c, file("job.pcl", pcl), "pcl") == pcl);
}

// A PNG the size of the printable area prints pixel for pixel from its
// corner, a quarter inch in; a JPEG lands where its picture is.
TEST_F(PrinterApp, PngAndJpegLandOnThePrintableArea) {
    // Letter less a quarter inch each side, at 300 dpi.
    const int cols = 2400, rows = 3150;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(cols) * rows * 3, 255);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            std::uint8_t* px = &rgb[(static_cast<std::size_t>(y) * cols + static_cast<std::size_t>(x)) * 3];
            if (x < 30 || y < 30 || x >= cols - 30 || y >= rows - 30) {
                px[0] = px[1] = px[2] = 0;
            } else if (y > 300 && y < 900) {
                px[0] = static_cast<std::uint8_t>(x % 256);
                px[1] = static_cast<std::uint8_t>(y % 256);
                px[2] = 128;
            }
        }
    }
    const std::string job = print(kPcl5c, file("page.png", test_support::png_of(cols, rows, rgb)), "png",
                                  "ATTR enum print-quality 4\nATTR resolution printer-resolution 300dpi");
    const std::vector<std::string> pages = test_support::images_of(decode(job));
    ASSERT_EQ(pages.size(), 1U);
    // The raster covers the sheet, less the columns left of the printer's
    // logical page (a quarter inch): the image starts at its first column,
    // 75 rows down.
    const std::string& page = pages[0];
    const std::size_t pixels = page.find("255\n") + 4;
    const int page_cols = std::atoi(page.c_str() + 3);
    ASSERT_EQ(page_cols, 2475);
    bool same = true;
    for (int y = 0; y < rows && same; ++y) {
        const std::size_t row = static_cast<std::size_t>(y), width = static_cast<std::size_t>(cols);
        same = page.compare(pixels + (row + 75) * static_cast<std::size_t>(page_cols) * 3, 3 * width,
                            reinterpret_cast<const char*>(&rgb[row * width * 3]), 3 * width) == 0;
        EXPECT_TRUE(same) << "row " << y;
    }

    if (!have_ghostscript() || !test_support::interpreter_found()) return;
    // A black box from one inch to three across and one to four down the
    // picture, which fills the printable area.
    const std::string ps = file("box.ps", "%!PS\n0 setgray 72 468 144 216 rectfill showpage\n");
    const std::string jpeg = (server_->dir() / "box.jpg").string();
    ASSERT_EQ(test_support::run_program(
                  "/usr/bin/gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=jpeg", "-dJPEGQ=100", "-r300",
                                  "-dDEVICEWIDTHPOINTS=576", "-dDEVICEHEIGHTPOINTS=756", "-sOutputFile=" + jpeg, ps})
                  .status,
              0);
    const test_support::Sheet sheet = test_support::print_at_300_dpi(print(kPcl5c, jpeg, "jpeg"));
    EXPECT_NEAR(sheet.left, 75 + 300, 1);
    EXPECT_NEAR(sheet.right, 75 + 900 - 1, 1);
    EXPECT_NEAR(sheet.top, 75 + 300, 1);
    EXPECT_NEAR(sheet.bottom, 75 + 1200 - 1, 1);
}

// A PDF prints where the CUPS driver prints it, within a pixel on the
// printed sheet, page for page.
TEST_F(PrinterApp, PdfPrintsWhereTheCupsDriverPrintsIt) {
    if (!have_ghostscript()) GTEST_SKIP() << kNoGhostscript;
    if (const std::string why = test_support::CupsFilters::missing(); !why.empty()) GTEST_SKIP() << why;
    if (!test_support::interpreter_found()) GTEST_SKIP() << test_support::kNoInterpreter;
    const std::string document = pdf("two", 2);
    const std::string job = print(kPcl5c, document, "pdf", "ATTR resolution printer-resolution 300dpi");
    const test_support::CupsFilters filters(RASTERTOPCLRASTER_PATH, PCLRASTER_PPD_DIR, {"pclraster-pcl5c.ppd"});
    const RunResult cups = filters.cupsfilter(
        {"-o", "Resolution=300x300dpi", "-e", "-m", "printer/pclraster", document}, "pclraster-pcl5c.ppd");
    ASSERT_EQ(cups.status, 0) << cups.err;
    EXPECT_EQ(test_support::pages_printed(job), 2);
    EXPECT_EQ(test_support::pages_printed(cups.out), 2);
    const test_support::Sheet ours = test_support::print_at_300_dpi(job);
    const test_support::Sheet theirs = test_support::print_at_300_dpi(cups.out);
    EXPECT_EQ(ours.cols, theirs.cols);
    EXPECT_EQ(ours.rows, theirs.rows);
    EXPECT_NEAR(ours.left, theirs.left, 1);
    EXPECT_NEAR(ours.top, theirs.top, 1);
    EXPECT_NEAR(ours.right, theirs.right, 1);
    EXPECT_NEAR(ours.bottom, theirs.bottom, 1);
    // In colour unless the job asks for monochrome.
    EXPECT_FALSE(all_grey(decode(job)));
    const std::string grey = print(kPcl5c, document, "grey",
                                   "ATTR resolution printer-resolution 150dpi\n"
                                   "ATTR keyword print-color-mode monochrome");
    EXPECT_EQ(test_support::images_of(decode(grey)).size(), 2U);
    EXPECT_TRUE(all_grey(decode(grey)));
}

// Copies: collated, the pages again in order; uncollated, the printer makes
// them; an image's copies made once each (PAPPL sends its page again).
// Two-sided printing is asked of the printer.
TEST_F(PrinterApp, CopiesAndTwoSidedPrinting) {
    if (!have_ghostscript()) GTEST_SKIP() << kNoGhostscript;
    const std::string document = pdf("three", 3);
    const std::string low = "ATTR resolution printer-resolution 150dpi\n";
    const std::vector<std::string> collated =
        test_support::images_of(decode(print(kPcl5c, document, "collated", low + "ATTR integer copies 2")));
    ASSERT_EQ(collated.size(), 6U);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(collated[i] == collated[i + 3]) << "page " << i + 1;
    EXPECT_FALSE(collated[0] == collated[1]);

    const std::string uncollated =
        print(kPcl5c, document, "uncollated",
              low +
                  "ATTR integer copies 2\n"
                  "ATTR keyword multiple-document-handling separate-documents-uncollated-copies");
    EXPECT_EQ(test_support::images_of(decode(uncollated)).size(), 3U);
    EXPECT_NE(uncollated.find("\033&l2X"), std::string::npos);

    const std::string two_sided = print(kPcl5c, document, "two-sided", low + "ATTR keyword sides two-sided-long-edge");
    EXPECT_NE(two_sided.find("\033&l1S"), std::string::npos);
    if (test_support::interpreter_found()) {
        EXPECT_EQ(test_support::pages_printed(uncollated), 6);
        EXPECT_EQ(test_support::pages_printed(two_sided), 3);
    }

    const std::vector<std::uint8_t> rgb(60 * 40 * 3, 0);
    const std::string image =
        print(kPcl5c, file("small.png", test_support::png_of(60, 40, rgb)), "image-copies", "ATTR integer copies 2");
    EXPECT_EQ(test_support::images_of(decode(image)).size(), 2U);

    // A streamed raster's copies (what phones send), which PAPPL reads once:
    // sent again collated, made by the printer uncollated.
    const unsigned letter[2] = {612, 792};
    for (const auto& [name, mode] :
         {std::pair{"copies.pwg", CUPS_RASTER_WRITE_PWG}, std::pair{"copies.urf", CUPS_RASTER_WRITE_APPLE}}) {
        const std::string raster =
            file(name, test_support::raster_stream({sheet_page(1275, 1650, 150, letter, false)}, mode));
        EXPECT_EQ(test_support::images_of(
                      decode(print(kPcl5c, raster, std::string("collated-") + name, "ATTR integer copies 3")))
                      .size(),
                  3U)
            << name;
        const std::string printer_copies = print(
            kPcl5c, raster, std::string("uncollated-") + name,
            "ATTR integer copies 3\nATTR keyword multiple-document-handling separate-documents-uncollated-copies");
        EXPECT_EQ(test_support::images_of(decode(printer_copies)).size(), 1U) << name;
        EXPECT_NE(printer_copies.find("\033&l3X"), std::string::npos) << name;
    }
}

// The share of a page's pixels that are black.
double black_share(const std::string& page) {
    const std::size_t pixels = page.find("255\n") + 4;
    std::size_t black = 0, all = 0;
    for (std::size_t i = pixels; i + 2 < page.size(); i += 3, ++all) {
        if (page[i] == 0 && page[i + 1] == 0 && page[i + 2] == 0) ++black;
    }
    return all == 0 ? 0 : static_cast<double>(black) / static_cast<double>(all);
}

// What a job holds for what it asks: a landscape photograph turned to fit
// its paper unless an orientation is asked; copies from the command line;
// two jobs of one name in files of their own; a file of no type the
// printers take refused at once.
TEST_F(PrinterApp, JobsHoldWhatTheyAsk) {
    // A black 3:2 landscape image of no stated resolution: fitted to the
    // printable area.
    const std::string landscape =
        file("landscape.png", test_support::png_of(600, 400, std::vector<std::uint8_t>(600 * 400 * 3, 0)));
    const std::vector<std::string> turned = test_support::images_of(decode(print(kPcl5c, landscape, "turned")));
    const std::vector<std::string> upright =
        test_support::images_of(decode(print(kPcl5c, landscape, "upright", "ATTR enum orientation-requested 3")));
    ASSERT_EQ(turned.size(), 1U);
    ASSERT_EQ(upright.size(), 1U);
    EXPECT_GT(black_share(turned[0]), 1.4 * black_share(upright[0]))
        << "turned " << black_share(turned[0]) << ", upright " << black_share(upright[0]);

    const std::string picture = file("picture.ppm", read_file(fs::path(PCLRASTER_SOURCE_DIR) / "examples/sample.ppm"));
    for (const char* option : {"-n", "-c"}) {
        const std::string name = std::string("copies") + option;
        const RunResult r = server_->command({"submit", "-d", kPcl5c, option, "2", "-t", name, picture});
        EXPECT_EQ(r.status, 0) << r.err;
        std::string job;
        for (int i = 0; i < 100 && !ends_with(job = server_->output(name), "\033E\033%-12345X"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(test_support::images_of(decode(job)).size(), 2U) << option;
    }

    // Two jobs of one name each have a file of their own in a folder.
    print(kPcl5c, picture, "twice");
    print(kPcl5c, picture, "twice");
    int files = 0;
    for (const auto& entry : fs::directory_iterator(server_->dir() / "out")) {
        files += entry.path().filename().string().ends_with("-twice.prn") ? 1 : 0;
    }
    EXPECT_EQ(files, 2);

    const std::string text = file("hello.txt", "Hello\n");
    const RunResult refused = server_->command({"submit", "-d", kPcl5c, text});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("'" + text + "' is not a document the printers take"), std::string::npos) << refused.err;
    EXPECT_EQ(server_->command({"jobs", "-d", kPcl5c}).out.find("hello"), std::string::npos);
}

// One rule for every document: laid out at the job's resolution, else the
// printer's printer-resolution-default (here set to 300 dpi); draft sends a
// page at half of it (with the printer's economy mode), a PPM's pixels
// excepted, which are the document's own.
TEST_F(PrinterApp, EveryDocumentAtThePrintersDefaultResolution) {
    if (!have_ghostscript()) GTEST_SKIP() << kNoGhostscript;
    const std::string set = test_support::ipp_test("Set the default resolution", "Set-Printer-Attributes",
                                                   "\tGROUP printer-attributes-tag\n"
                                                   "\tATTR resolution printer-resolution-default 300dpi\n"
                                                   "\tSTATUS successful-ok");
    const RunResult r = test_support::ipptool(*server_, set, {"-t"}, server_->socket_printer_uri(kPcl5c));
    ASSERT_EQ(r.status, 0) << r.out;
    // A frame and a bar: no photograph.
    std::vector<std::uint8_t> rgb(300 * 200 * 3, 255);
    for (std::size_t y = 0; y < 200; ++y) {
        for (std::size_t x = 0; x < 300; ++x) {
            if (x < 10 || y < 10 || x >= 290 || y >= 190 || (y > 80 && y < 120)) {
                std::fill_n(&rgb[(y * 300 + x) * 3], 3, 0);
            }
        }
    }
    const std::string png = file("frame.png", test_support::png_of(300, 200, rgb));
    const std::string ppm = file("sample.ppm", read_file(fs::path(PCLRASTER_SOURCE_DIR) / "examples/sample.ppm"));
    const std::string document = pdf("doc", 1);
    const struct {
        const char* name;
        const std::string& file;
        const char* attributes;
        const char* resolution;
    } cases[] = {
        {"ppm-normal", ppm, "", "\033*t300R"},
        {"ppm-draft", ppm, "ATTR enum print-quality 3", "\033*t300R"},
        {"png-normal", png, "", "\033*t300R"},
        {"png-draft", png, "ATTR enum print-quality 3", "\033*t150R"},
        {"png-high", png, "ATTR enum print-quality 5", "\033*t300R"},
        {"png-asked", png, "ATTR enum print-quality 3\nATTR resolution printer-resolution 600dpi", "\033*t600R"},
        {"pdf-normal", document, "", "\033*t300R"},
        {"pdf-draft", document, "ATTR enum print-quality 3", "\033*t150R"},
        {"pdf-high", document, "ATTR enum print-quality 5", "\033*t300R"},
    };
    for (const auto& c : cases) {
        const std::string job = print(kPcl5c, c.file, c.name, c.attributes);
        std::string lower = c.resolution;
        lower.back() = 'r';
        EXPECT_TRUE(job.find(c.resolution) != std::string::npos || job.find(lower) != std::string::npos) << c.name;
    }
}

// A client streams a raster and the job is cancelled in the middle of its
// second page: the page sent whole stays, the job is closed as the filter
// closes it, and the server prints the next job.
TEST_F(PrinterApp, ACancelledJobIsClosedAndTheServerGoesOn) {
    const unsigned letter[2] = {612, 792};
    const std::string stream = test_support::raster_stream(
        {sheet_page(1275, 1650, 150, letter, false), sheet_page(1275, 1650, 150, letter, false)},
        CUPS_RASTER_WRITE_PWG);
    http_t* http =
        httpConnect2("localhost", server_->port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
    ASSERT_NE(http, nullptr);
    const std::string uri = server_->printer_uri(kPcl5c);
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "test");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, "cancelled");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, "image/pwg-raster");
    const std::string resource = "/ipp/print/" + kPcl5c;
    ASSERT_EQ(cupsSendRequest(http, request, resource.c_str(), CUPS_LENGTH_VARIABLE), HTTP_STATUS_CONTINUE);
    // The first page and a half, then wait for the job to be printing.
    const std::size_t part = stream.size() * 3 / 4;
    for (std::size_t at = 0; at < part; at += 65536) {
        ASSERT_EQ(cupsWriteRequestData(http, stream.data() + at, std::min<std::size_t>(65536, part - at)),
                  HTTP_STATUS_CONTINUE);
    }
    const auto job_state = [&](int* id) {
        ipp_t* get = ippNewRequest(IPP_OP_GET_JOBS);
        ippAddString(get, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
        ippAddString(get, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
        static const char* const kWanted[] = {"job-id", "job-state"};
        ippAddStrings(get, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kWanted);
        http_t* other =
            httpConnect2("localhost", server_->port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
        ipp_t* response = cupsDoRequest(other, get, "/ipp/print/colour");
        ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
        const int state = a != nullptr ? ippGetInteger(a, 0) : 0;
        if (ipp_attribute_t* i = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER); i != nullptr && id) {
            *id = ippGetInteger(i, 0);
        }
        ippDelete(response);
        httpClose(other);
        return state;
    };
    int id = 0;
    for (int i = 0; i < 200 && job_state(&id) != IPP_JSTATE_PROCESSING; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GT(id, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ipp_t* cancel = ippNewRequest(IPP_OP_CANCEL_JOB);
    ippAddString(cancel, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddInteger(cancel, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    ippAddString(cancel, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "test");
    http_t* other =
        httpConnect2("localhost", server_->port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
    ippDelete(cupsDoRequest(other, cancel, resource.c_str()));
    EXPECT_EQ(cupsLastError(), IPP_STATUS_OK) << cupsLastErrorString();
    httpClose(other);
    // The rest of the stream, as a client still sending would.
    cupsWriteRequestData(http, stream.data() + part, stream.size() - part);
    ippDelete(cupsGetResponse(http, resource.c_str()));
    ippDelete(request);
    httpClose(http);
    for (int i = 0; i < 200 && job_state(nullptr) != IPP_JSTATE_CANCELED; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(job_state(nullptr), IPP_JSTATE_CANCELED) << server_->why();

    const std::string job = server_->output("cancelled");
    EXPECT_TRUE(ends_with(job, "\033E\033%-12345X")) << "the job is not closed";
    const std::vector<std::string> pages = test_support::images_of(decode(job));
    EXPECT_EQ(pages.size(), 1U);
    EXPECT_TRUE(server_->alive());
    const std::string next = print(kPcl5c, file("next.pwg", stream), "next");
    EXPECT_EQ(test_support::images_of(decode(next)).size(), 2U);
}

// A PNG image's header: `width` x `height` of 8-bit RGB.
std::string png_header(std::uint32_t width, std::uint32_t height) {
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           test_support::png_chunk("IHDR", test_support::big_endian(width) + test_support::big_endian(height) +
                                               std::string("\x08\x02\x00\x00\x00", 5));
}

// A job that cannot print is aborted, never called printed, and says why
// in its job-state-message: a PDF Ghostscript makes no page of (it ends
// well saying so), an image cut short, damaged and oversized PNG images
// (read by the application, which never loops on them), a 1-bit PWG page
// (PAPPL hands on its lines as they came), a raster the client cut short
// in a page or in its header (aborted as soon as the stream ends, saying
// which page), and a printer
// whose device takes nothing (a FIFO, which PAPPL opens as no file at
// all).
TEST_F(PrinterApp, JobsThatCannotPrintAreAbortedWithTheirReason) {
    if (!have_ghostscript()) GTEST_SKIP() << kNoGhostscript;
    ASSERT_EQ(::mkfifo((server_->dir() / "out" / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(server_
                  ->command({"add", "-d", "fifo", "-m", "pcl5c", "-v",
                             "file://" + (server_->dir() / "out" / "fifo").string()})
                  .status,
              0);
    const std::string small = read_file(fs::path(PCLRASTER_SOURCE_DIR) / "examples/sample.ppm");
    std::vector<std::uint8_t> rgb(200 * 100 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7 % 251);
    const std::string png = test_support::png_of(200, 100, rgb);
    const unsigned letter[2] = {612, 792};
    RasterPage black{1280, 1650, CUPS_CSPACE_K, 1, 0, std::vector<std::uint8_t>(1280 / 8 * 1650, 0x0f)};
    black.resolution = 150;
    const std::string one_bit = test_support::raster_stream({black}, CUPS_RASTER_WRITE_PWG);
    // Two pages that say so: a PWG header's first integer is its
    // TotalPageCount.
    const RasterPage page = sheet_page(1275, 1650, 150, letter, false, 2);
    const std::string one_page = test_support::raster_stream({page}, CUPS_RASTER_WRITE_PWG);
    const std::string two_pages = test_support::raster_stream({page, page}, CUPS_RASTER_WRITE_PWG);
    std::string random(4000, '\0');
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 2654435761U) >> 13);
    // Each message as the program words it; where it quotes a library's
    // reason (Ghostscript's, libpng's), which varies with its version, the
    // program's own words before it (an ipptool /pattern/).
    const struct {
        const char* name;
        std::string printer;
        std::string file;
        std::string bytes;
        std::string message;
        std::string format = "";  // as ipptool guesses it, unless given
    } cases[] = {
        {"a PDF of no page", kPcl5c, "garbage.pdf", "%PDF-1.4\ngarbage garbage\n",
         "/^Ghostscript could not render the document: ./"},
        {"a PostScript program sent as a PDF", kPcl5c, "loop.pdf", "%!PS\n{ 1 pop } loop\n",
         "the document is a PostScript program, not the PDF it is sent as", "application/pdf"},
        {"an image cut short", kPcl5c, "cut.ppm", small.substr(0, small.size() / 2),
         "truncated image: the raster ends before the last row"},
        {"a device that is no file", "fifo", "small.ppm", small,
         "the job cannot print on its printer's device: " + (server_->dir() / "out" / "fifo").string() +
             " is no file, folder or printer port"},
        {"a 1-bit PWG page", kPcl5c, "one-bit.pwg", one_bit, "page 1 of 1 bits a colour; the driver takes 8"},
        {"a PWG raster cut short", kPcl5c, "cut.pwg", two_pages.substr(0, two_pages.size() * 3 / 4),
         "page 2: the raster stream ends before the page's last line"},
        {"a PWG raster cut in a page header", kPcl5c, "cut-header.pwg", two_pages.substr(0, one_page.size() + 1000),
         "the raster stream ends after page 1 of the 2 it announces"},
        {"a PNG cut short", kPcl5c, "cut.png", png.substr(0, png.size() / 2),
         "not a PNG image that can be printed: the file ends before the image does"},
        {"a PNG of random bytes", kPcl5c, "random.png", png.substr(0, 8) + random,
         "/^not a PNG image that can be printed: ./"},
        {"a PNG of 0 x 0 pixels", kPcl5c, "empty.png", png_header(0, 0) + test_support::png_chunk("IEND", ""),
         "/^not a PNG image that can be printed: ./"},
        {"a PNG of a huge declared size", kPcl5c, "huge.png",
         png_header(100000, 100000) + test_support::png_chunk("IDAT", "\x78\x01") + test_support::png_chunk("IEND", ""),
         "a PNG image of 100000 x 100000 pixels; the printer takes images of up to 16384 x 16384 pixels and 1024 MB"},
    };
    for (const auto& c : cases) {
        const std::string job = "\tATTR integer job-id $job-id\n";
        const std::string test =
            test_support::ipp_test("Print-Job", "Print-Job",
                                   (c.format.empty() ? "" : "\tATTR mimeMediaType document-format " + c.format + "\n") +
                                       "\tFILE $filename\n\tSTATUS successful-ok\n\tEXPECT job-id") +
            test_support::ipp_test(
                "Its end", "Get-Job-Attributes",
                job + "\tDELAY 0.1\n\tEXPECT job-state WITH-VALUE >6 REPEAT-NO-MATCH REPEAT-LIMIT 300") +
            test_support::ipp_test("Aborted, saying why", "Get-Job-Attributes",
                                   job +
                                       "\tSTATUS successful-ok\n\tEXPECT job-state WITH-VALUE 8\n"
                                       "\tEXPECT job-state-message WITH-VALUE \"" +
                                       c.message + "\"");
        const RunResult r =
            test_support::ipptool(*server_, test, {"-t", "-f", file(c.file, c.bytes)}, server_->printer_uri(c.printer));
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out;
    }
    EXPECT_TRUE(server_->alive());
}

// A PCL job cancelled while a slow printer port takes it (the test reads
// the port only once the cancel is made) ends with the printer reset and
// the job closed, so that the next job is not swallowed; an image cancelled
// while it is laid on its page logs no error.
TEST_F(PrinterApp, ACancelledPclJobIsClosedOnThePrintersPort) {
    const PrinterPort port;
    ASSERT_TRUE(port.open());
    ASSERT_EQ(server_->command({"add", "-d", "port", "-m", "pcl5c", "-v", port.uri()}).status, 0);
    const std::string pcl = "\033E" + std::string(std::size_t{1} << 20, 'x');
    const std::string print_and_cancel =
        print_pcl_until_printing("big") +
        test_support::ipp_test("Cancel-Job", "Cancel-Job", "\tATTR integer job-id $job-id\n\tSTATUS successful-ok");
    const RunResult cancelled = test_support::ipptool(*server_, print_and_cancel, {"-t", "-f", file("big.pcl", pcl)},
                                                      server_->printer_uri("port"));
    EXPECT_EQ(cancelled.status, 0) << cancelled.out;
    const std::string received = port.read();
    EXPECT_LT(received.size(), pcl.size()) << "the job was not cut short";
    EXPECT_TRUE(ends_with(received, "\033E\033%-12345X")) << "the job is not closed";

    // An image cancelled while PAPPL lays it on its page: closed, and no
    // error of the job's in the log.
    std::vector<std::uint8_t> noise(std::size_t{3000} * 2000 * 3);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>((i * 2654435761U) >> 24);
    const std::string image = file("noise.png", test_support::png_of(3000, 2000, noise));
    const std::string image_and_cancel =
        test_support::ipp_test("Print-Job", "Print-Job",
                               "\tATTR name job-name picture\n\tATTR mimeMediaType document-format image/png\n"
                               "\tGROUP job-attributes-tag\n\tATTR enum print-quality 5\n"
                               "\tFILE $filename\n\tSTATUS successful-ok\n\tEXPECT job-id") +
        test_support::ipp_test("Printing", "Get-Job-Attributes",
                               "\tATTR integer job-id $job-id\n\tDELAY 0.05\n\tEXPECT job-state WITH-VALUE 5 "
                               "REPEAT-NO-MATCH REPEAT-LIMIT 200") +
        test_support::ipp_test("Cancel-Job", "Cancel-Job", "\tATTR integer job-id $job-id\n\tSTATUS successful-ok") +
        test_support::ipp_test("Cancelled", "Get-Job-Attributes",
                               "\tATTR integer job-id $job-id\n\tDELAY 0.1\n\tEXPECT job-state WITH-VALUE 7 "
                               "REPEAT-NO-MATCH REPEAT-LIMIT 300");
    std::thread reader([&] { port.read(); });
    const RunResult image_cancelled =
        test_support::ipptool(*server_, image_and_cancel, {"-t", "-f", image}, server_->printer_uri("port"));
    reader.join();
    EXPECT_EQ(image_cancelled.status, 0) << image_cancelled.out;
    for (const char* error : {"Unable to start raster page", "Unable to write raster line", "Unable to end raster"}) {
        EXPECT_EQ(server_->log().find(error), std::string::npos) << error;
    }
}

// A loopback port with nothing listening on it, until listen() (a printer
// that cannot be reached, then can); what it is sent, as a printer reads.
class NetworkPrinter {
public:
    NetworkPrinter() {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
        ::close(probe);
    }
    NetworkPrinter(const NetworkPrinter&) = delete;
    NetworkPrinter& operator=(const NetworkPrinter&) = delete;
    ~NetworkPrinter() {
        if (listener_ >= 0) ::close(listener_);
    }
    std::string uri() const { return "socket://127.0.0.1:" + std::to_string(port_); }
    bool listen() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port_);
        return ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listener_, 1) == 0;
    }
    // The first connection's bytes, until the job closes it (at most 20 s).
    std::string read_job() const {
        pollfd ready{listener_, POLLIN, 0};
        if (::poll(&ready, 1, 20000) != 1) return "";
        const int connection = ::accept(listener_, nullptr, nullptr);
        std::string received;
        pollfd more{connection, POLLIN, 0};
        char chunk[65536];
        while (::poll(&more, 1, 20000) == 1) {
            const ssize_t n = ::read(connection, chunk, sizeof chunk);
            if (n <= 0) break;
            received.append(chunk, static_cast<std::size_t>(n));
        }
        ::close(connection);
        return received;
    }

private:
    std::uint16_t port_ = 0;
    int listener_ = -1;
};

// A printer that cannot be reached is shown so on the printer (offline) and
// on the job that waits for it (its message and reasons), while PAPPL tries
// again every 5 seconds; once the printer can be reached the job prints and
// ends completed, and the printer is online again.
TEST_F(PrinterApp, APrinterThatCannotBeReachedIsShownSo) {
    NetworkPrinter printer;
    ASSERT_EQ(server_->command({"add", "-d", "net", "-m", "pcl5c", "-v", printer.uri()}).status, 0);
    const std::string pcl = "\033E\033*r1A\033*rC\f\033E";
    const std::string waiting =
        test_support::ipp_test(
            "Print-Job", "Print-Job",
            "\tATTR name job-name waits\n\tATTR mimeMediaType document-format application/vnd.hp-PCL\n"
            "\tFILE $filename\n\tSTATUS successful-ok\n\tEXPECT job-id") +
        test_support::ipp_test(
            "The job waits", "Get-Job-Attributes",
            "\tATTR integer job-id $job-id\n\tDELAY 0.1\n"
            "\tEXPECT job-state-reasons WITH-VALUE printer-stopped REPEAT-NO-MATCH REPEAT-LIMIT 100\n"
            "\tEXPECT job-state WITH-VALUE 5\n"
            "\tEXPECT job-state-message WITH-VALUE \"the printer cannot be reached at " +
                printer.uri() + "; trying again every 5 seconds\"") +
        test_support::ipp_test("The printer is offline", "Get-Printer-Attributes",
                               "\tDELAY 0.1\n\tEXPECT printer-state-reasons WITH-VALUE offline REPEAT-NO-MATCH "
                               "REPEAT-LIMIT 50");
    const RunResult shown =
        test_support::ipptool(*server_, waiting, {"-t", "-f", file("waits.pcl", pcl)}, server_->printer_uri("net"));
    EXPECT_EQ(shown.status, 0) << shown.out;

    ASSERT_TRUE(printer.listen());
    EXPECT_EQ(printer.read_job(), pcl);
    const std::string printed =
        test_support::ipp_test("The job completes", "Get-Job-Attributes",
                               "\tATTR integer job-id 1\n\tDELAY 0.1\n"
                               "\tEXPECT job-state WITH-VALUE 9 REPEAT-NO-MATCH REPEAT-LIMIT 100\n"
                               "\tEXPECT job-state-reasons WITHOUT-VALUE printer-stopped\n"
                               "\tEXPECT job-state-message WITH-VALUE \"Job completed.\"") +
        test_support::ipp_test("The printer is online", "Get-Printer-Attributes",
                               "\tEXPECT printer-state-reasons WITHOUT-VALUE offline");
    const RunResult done = test_support::ipptool(*server_, printed, {"-t"}, server_->printer_uri("net"));
    EXPECT_EQ(done.status, 0) << done.out;
}

// A raster a client streams while the printer prints another job waits
// for its turn and prints, where PAPPL 1.3.1 would answer it busy (and can
// then deadlock, locking printer, job and system against its main loop).
// A printer deleted while its job waits for a device that cannot be
// reached, with jobs queued behind it: its jobs end first, the printer goes
// and the server goes on.
TEST_F(PrinterApp, APrinterDeletedWhileItsJobWaitsLeavesTheServerUp) {
    NetworkPrinter printer;
    ASSERT_EQ(server_->command({"add", "-d", "net", "-m", "pcl5c", "-v", printer.uri()}).status, 0);
    const std::string pcl = file("queued.pcl", "\033E");
    const std::string waiting = test_support::ipp_test(
        "Print-Job", "Print-Job",
        "\tATTR mimeMediaType document-format application/vnd.hp-PCL\n\tFILE $filename\n\tSTATUS successful-ok");
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(test_support::ipptool(*server_, waiting, {"-t", "-f", pcl}, server_->printer_uri("net")).status, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the first waits for its device
    const RunResult deleted = server_->command({"delete", "-d", "net"});
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(server_->alive()) << server_->why();
    const RunResult printers = server_->command({"printers"});
    EXPECT_EQ(printers.status, 0);
    EXPECT_EQ(printers.out.find("net"), std::string::npos) << printers.out;
    EXPECT_TRUE(test_support::print_file(*server_, kPcl5c, pcl, "after"));
}

TEST_F(PrinterApp, ARasterSentWhileThePrinterPrintsWaitsItsTurn) {
    const PrinterPort port;
    const std::string uri = busy_port_printer(port);
    const unsigned letter[2] = {612, 792};
    const std::string pwg = file(
        "page.pwg", test_support::raster_stream({sheet_page(1275, 1650, 150, letter, false)}, CUPS_RASTER_WRITE_PWG));
    const std::string print = test_support::ipp_test("Print-Job", "Print-Job",
                                                     "\tATTR name job-name raster\n"
                                                     "\tATTR mimeMediaType document-format image/pwg-raster\n"
                                                     "\tFILE $filename\n\tSTATUS successful-ok");
    RunResult raster;
    std::thread client([&] { raster = test_support::ipptool(*server_, print, {"-t", "-f", pwg}, uri); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the raster comes while the first job prints
    std::string received;
    const auto raster_whole = [&] {
        const std::size_t start = received.find("\033%-12345X");
        return start != std::string::npos && ends_with(received, "\033E\033%-12345X") && received.size() > start + 20;
    };
    for (int i = 0; i < 20 && !raster_whole(); ++i) received += port.read(500);
    client.join();
    EXPECT_EQ(raster.status, 0) << raster.out;
    ASSERT_TRUE(raster_whole()) << "the raster was not printed";
    EXPECT_EQ(test_support::images_of(decode(received.substr(received.find("\033%-12345X")))).size(), 1U);
}

// A server killed while a job prints (kill -9) and started again leaves no
// job printing: the one it was printing is aborted, saying why (or, where
// the state kept it waiting, printed again), its document removed, and the
// job that waited behind it printed at once.
TEST_F(PrinterApp, AJobPrintingWhenTheServerDiesEnds) {
    const PrinterPort port;
    const std::string uri = busy_port_printer(port);
    const std::string small = file("small.pcl", "\033E\033%-12345X");
    const std::string print = test_support::ipp_test("Print-Job", "Print-Job",
                                                     "\tATTR name job-name second\n"
                                                     "\tATTR mimeMediaType document-format application/vnd.hp-PCL\n"
                                                     "\tFILE $filename\n\tSTATUS successful-ok");
    ASSERT_EQ(test_support::ipptool(*server_, print, {"-t", "-f", small}, uri).status, 0);
    for (int i = 0; i < 40 && server_->state().find("name=\"second\"") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    server_->kill();
    const auto spooled = [&] {
        int documents = 0;
        for (const auto& entry : fs::directory_iterator(server_->dir() / "spool")) {
            documents += entry.path().extension() == ".pcl" || entry.path().extension() == ".prn" ? 1 : 0;
        }
        return documents;
    };
    ASSERT_TRUE(server_->start()) << server_->why();
    std::string received;
    const std::string ended = test_support::ipp_test("Get-Jobs", "Get-Jobs",
                                                     "\tATTR keyword which-jobs not-completed\n"
                                                     "\tSTATUS successful-ok\n\tEXPECT !job-id");
    bool all_ended = false;
    for (int i = 0; i < 20 && !all_ended; ++i) {
        received += port.read(500);
        all_ended = test_support::ipptool(*server_, ended, {"-t"}, uri).status == 0;
    }
    EXPECT_TRUE(all_ended) << "a job still waits or prints after the restart";
    // What the last job sent just before it ended, and its document going.
    received += port.read(500);
    for (int i = 0; i < 40 && spooled() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string first = test_support::ipp_test("The first job", "Get-Job-Attributes",
                                                     "\tATTR integer job-id 1\n\tSTATUS successful-ok\n"
                                                     "\tEXPECT job-state WITH-VALUE 8\n"
                                                     "\tEXPECT job-state-message WITH-VALUE \"the server stopped while "
                                                     "printing\"");
    const RunResult aborted = test_support::ipptool(*server_, first, {"-t"}, uri);
    if (aborted.status != 0) {
        // Kept waiting by the state: printed again, whole.
        EXPECT_NE(received.find(std::string(std::size_t{1} << 20, 'x')), std::string::npos) << aborted.out;
    }
    EXPECT_TRUE(ends_with(received, "\033E\033%-12345X")) << "the second job was not printed";
    EXPECT_EQ(spooled(), 0) << "documents of ended jobs are left in the spool folder";
}

// The printers and their settings are kept: a server started again on the
// same state has them, and its jobs follow the settings.
TEST_F(PrinterApp, PrintersAndSettingsSurviveARestart) {
    // Printers added to the running server have their numbers (PAPPL 1.3.1
    // says 0), so that one is deleted by its name; a number is not given
    // twice.
    const auto numbered = [&](const std::string& printer, int id) {
        const std::string test = test_support::ipp_test(
            "Its number", "Get-Printer-Attributes",
            "\tATTR keyword requested-attributes printer-id\n\tSTATUS successful-ok\n\tEXPECT printer-id WITH-VALUE " +
                std::to_string(id));
        return test_support::ipptool(*server_, test, {"-t"}, server_->printer_uri(printer)).status == 0;
    };
    EXPECT_TRUE(numbered(kPaintJet, 2));
    ASSERT_TRUE(server_->add_printer("extra", "pcl5c"));
    EXPECT_EQ(server_->command({"delete", "-d", "extra"}).status, 0);
    ASSERT_TRUE(server_->add_printer("again", "pcl5c"));
    EXPECT_TRUE(numbered("again", 4));
    EXPECT_EQ(server_->command({"delete", "-d", "again"}).status, 0);

    const std::string set = test_support::ipp_test("Set the printer's defaults", "Set-Printer-Attributes",
                                                   "\tGROUP printer-attributes-tag\n"
                                                   "\tATTR keyword media-default iso_a4_210x297mm\n"
                                                   "\tATTR keyword render-algorithm-default error-diffusion\n"
                                                   "\tATTR boolean dark-image-default true\n"
                                                   "\tSTATUS successful-ok");
    // As root, through the control socket: administration.
    const RunResult r = test_support::ipptool(*server_, set, {"-t"}, server_->socket_printer_uri(kPcl5c));
    ASSERT_EQ(r.status, 0) << r.out;
    // A vendor option's value off its list is refused, as a default and as
    // a job's, saying which values it takes.
    const std::string algorithms = "printer-default, error-diffusion, ordered-dither, cluster-dither";
    const std::string refused =
        test_support::ipp_test("A default off the list", "Set-Printer-Attributes",
                               "\tGROUP printer-attributes-tag\n"
                               "\tATTR keyword render-algorithm-default fastest\n"
                               "\tSTATUS client-error-attributes-or-values-not-supported") +
        test_support::ipp_test("A job's value off the list", "Print-Job",
                               "\tATTR mimeMediaType document-format application/vnd.hp-PCL\n"
                               "\tGROUP job-attributes-tag\n"
                               "\tATTR keyword render-algorithm fastest\n"
                               "\tFILE $filename\n"
                               "\tSTATUS client-error-attributes-or-values-not-supported\n"
                               "\tEXPECT status-message WITH-VALUE \"render-algorithm 'fastest' is not one of " +
                                   algorithms + "\"");
    const RunResult off_the_list = test_support::ipptool(*server_, refused, {"-t", "-f", file("reset.pcl", "\033E")},
                                                         server_->socket_printer_uri(kPcl5c));
    EXPECT_EQ(off_the_list.status, 0) << off_the_list.out;
    for (int i = 0; i < 100 && server_->state().find("error-diffusion") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    server_->kill();
    ASSERT_TRUE(server_->start()) << server_->why();

    const RunResult printers = server_->command({"printers"});
    EXPECT_EQ(printers.out, kPcl5c + "\n" + kPaintJet + "\n");
    const std::string get = test_support::ipp_test(
        "Get the printer's defaults", "Get-Printer-Attributes",
        "\tATTR keyword requested-attributes media-default,render-algorithm-default,dark-image-default\n"
        "\tSTATUS successful-ok\n"
        "\tEXPECT media-default WITH-VALUE iso_a4_210x297mm\n"
        "\tEXPECT render-algorithm-default WITH-VALUE error-diffusion\n"
        "\tEXPECT dark-image-default WITH-VALUE true");
    const RunResult after = test_support::ipptool(*server_, get, {"-t"}, server_->printer_uri(kPcl5c));
    EXPECT_EQ(after.status, 0) << after.out;
    const unsigned a4[2] = {595, 842};
    const std::string job = print(
        kPcl5c,
        file("a4.pwg", test_support::raster_stream({sheet_page(1240, 1754, 150, a4, false)}, CUPS_RASTER_WRITE_PWG)),
        "a4");
    EXPECT_NE(job.find("\033*t150r1k4J"), std::string::npos) << "dark image and error diffusion";

    // A state damaged while the server was down (200 bytes changed, or
    // nothing left) is not loaded: the one before it is, and the log says so.
    const std::string whole = server_->state();
    ASSERT_GT(whole.size(), 400U);
    std::string changed = whole;
    std::fill_n(changed.begin() + 100, 200, '~');
    for (const std::string& damaged : {changed, std::string()}) {
        server_->kill();
        std::ofstream(server_->dir() / "state", std::ios::binary | std::ios::trunc) << damaged;
        ASSERT_TRUE(server_->start()) << server_->why();
        EXPECT_EQ(server_->command({"printers"}).out, kPcl5c + "\n" + kPaintJet + "\n");
        EXPECT_NE(server_->log().find("is damaged: it is not loaded"), std::string::npos) << server_->log();
    }
}

// The state file's seal: what is loaded of a file, and what is refused.
TEST(PrinterAppState, OnlyAWholeStateIsLoaded) {
    const std::string text = "DNSSDName x\n<Printer 1 colour>\nDriverName pcl5c\n</Printer>\n";
    const std::string sealed = app::sealed_state(text);
    std::string changed = sealed;
    changed[20] = 'X';
    const struct {
        const char* name;
        std::string bytes;
        std::optional<std::string> loaded;
    } cases[] = {
        {"sealed", sealed, text},
        {"cut short", sealed.substr(0, sealed.size() - 5), std::nullopt},
        {"cut before its seal: the state is whole", sealed.substr(0, text.size()), text},
        {"a byte changed", changed, std::nullopt},
        {"empty", "", std::nullopt},
        {"from before seals", text, text},
        {"from before seals, cut in a printer", text.substr(0, text.size() - 11), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(app::unsealed_state(c.bytes), c.loaded) << c.name;
}

// A PCL 5c printer shows the message of Identify-Printer on its panel.
// Identify shows a message on a printer's panel; on a folder device, which
// holds jobs alone, it leaves nothing.
TEST_F(PrinterApp, IdentifyShowsAMessageOnThePanel) {
    const fs::path panel = server_->dir() / "out" / "panel.pcl";
    std::ofstream(panel).close();  // PAPPL takes a file: device that is there
    ASSERT_EQ(server_->command({"add", "-d", "panel", "-m", "pcl5c", "-v", "file://" + panel.string()}).status, 0);
    const std::string identify = test_support::ipp_test("Identify", "Identify-Printer",
                                                        "\tATTR keyword identify-actions display\n"
                                                        "\tATTR text message \"Paper \\\"A4\\\" please\"\n"
                                                        "\tSTATUS successful-ok");
    ASSERT_EQ(test_support::ipptool(*server_, identify, {"-t"}, server_->printer_uri("panel")).status, 0);
    ASSERT_EQ(test_support::ipptool(*server_, identify, {"-t"}, server_->printer_uri(kPcl5c)).status, 0);
    std::string shown;
    for (int i = 0; i < 100 && shown.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        shown = read_file(panel);
    }
    EXPECT_EQ(shown, "\033%-12345X@PJL\r\n@PJL RDYMSG DISPLAY=\"Paper A4 please\"\r\n\033%-12345X");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(server_->dir() / "out")) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"panel.pcl"}) << "identify left a file in the folder";
}

// The documents of IPP's conformance tests: the suites beside their sample
// files (PDF and JPEG made by Ghostscript, PWG rasters of every page for the
// resolutions and colour spaces the printers offer, and an empty file for
// every combination they do not, which the suites then skip).
void make_conformance_files(const fs::path& dir) {
    for (const char* suite : {"ipp-1.1.test", "ipp-2.0.test", "ipp-everywhere.test"}) {
        fs::copy_file(fs::path("/usr/share/cups/ipptool") / suite, dir / suite, fs::copy_options::overwrite_existing);
    }
    const auto gs = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE"});
        const RunResult r = test_support::run_program("/usr/bin/gs", args);
        EXPECT_EQ(r.status, 0) << r.err;
    };
    std::ofstream(dir / "doc.ps") << "%!PS\n/Helvetica findfont 20 scalefont setfont\n"
                                     "1 1 pages { /n exch def 0.8 0.1 0.1 setrgbcolor 72 72 144 144 rectfill\n"
                                     "0 setgray 72 600 moveto (Page ) show n 3 string cvs show showpage } for\n";
    std::ofstream(dir / "photo.ps") << "%!PS\n0 8 280 { /y exch def 0 8 424 { /x exch def\n"
                                       "x 432 div y 288 div 0.5 setrgbcolor x y 8 8 rectfill } for } for showpage\n";
    const std::string ps = (dir / "doc.ps").string(), photo = (dir / "photo.ps").string();
    for (const auto& [name, paper, pages] :
         {std::tuple{"document-a4", "a4", 2}, std::tuple{"document-letter", "letter", 2},
          std::tuple{"onepage-a4", "a4", 1}, std::tuple{"onepage-letter", "letter", 1}}) {
        gs({"-sDEVICE=pdfwrite", std::string("-sPAPERSIZE=") + paper, "-dpages=" + std::to_string(pages),
            "-sOutputFile=" + (dir / (std::string(name) + ".pdf")).string(), ps});
        fs::copy_file(ps, dir / (std::string(name) + ".ps"), fs::copy_options::overwrite_existing);
    }
    gs({"-sDEVICE=jpeg", "-r50", "-dDEVICEWIDTHPOINTS=432", "-dDEVICEHEIGHTPOINTS=288",
        "-sOutputFile=" + (dir / "color.jpg").string(), photo});
    gs({"-sDEVICE=jpeggray", "-r50", "-dDEVICEWIDTHPOINTS=432", "-dDEVICEHEIGHTPOINTS=288",
        "-sOutputFile=" + (dir / "gray.jpg").string(), photo});
    const std::set<std::string> offered = {"150", "180", "300", "600"};
    for (const std::string res : {"150", "180", "300", "360", "600", "720", "1200"}) {
        for (const std::string type : {"black-1", "cmyk-8", "sgray-8", "srgb-8", "srgb-16"}) {
            const fs::path folder = dir / ("pwg-raster-samples-" + res + "dpi") / type;
            fs::create_directories(folder);
            const bool real = offered.count(res) != 0 && (type == "sgray-8" || type == "srgb-8");
            for (const std::string doc :
                 {"color.jpg-4x6", "gray.jpg-4x6", "document-a4", "document-letter", "onepage-a4", "onepage-letter"}) {
                const fs::path out = folder / (doc + "-" + type + "-" + res + "dpi.pwg");
                if (!real) {
                    std::ofstream{out};
                    continue;
                }
                std::vector<std::string> args = {"-sDEVICE=pwgraster",
                                                 type == "sgray-8" ? "-dcupsColorSpace=18" : "-dcupsColorSpace=19",
                                                 "-dcupsBitsPerColor=8", "-r" + res, "-sOutputFile=" + out.string()};
                if (doc.find(".jpg") != std::string::npos) {
                    args.insert(args.end(), {"-dDEVICEWIDTHPOINTS=288", "-dDEVICEHEIGHTPOINTS=432", "-dFIXEDMEDIA",
                                             "-dPDFFitPage", photo});
                } else {
                    args.push_back((dir / (doc + ".pdf")).string());
                }
                gs(args);
            }
        }
    }
}

// The tests of a suite's report that failed, each with what it expected
// and did not get.
std::map<std::string, std::vector<std::string>> failures_of(const std::string& report) {
    std::map<std::string, std::vector<std::string>> failed;
    std::istringstream lines(report);
    std::string line, current;
    while (std::getline(lines, line)) {
        const std::size_t mark = line.find("[FAIL]");
        if (mark != std::string::npos) {
            current = line.substr(0, mark);
            current.erase(0, current.find_first_not_of(' '));
            current.erase(current.find_last_not_of(' ') + 1);
            failed[current];
        } else if (line.find("[PASS]") != std::string::npos || line.find("[SKIP]") != std::string::npos) {
            current.clear();
        } else if (!current.empty() && line.find("EXPECTED:") != std::string::npos) {
            failed[current].push_back(line.substr(line.find("EXPECTED:") + 10));
        }
    }
    return failed;
}

// IPP Everywhere's suite (with IPP/1.1's and IPP/2.0's inside it) passes but
// for what PAPPL 1.3.1 does not do or does wrong, and, on the PaintJet XL,
// what the printer has not: a panel to identify it on, and a second side.
// PAPPL answers a Print-Job with job-hold-until without job-state-reasons
// (the job's job-hold-until-specified reason lies outside the reasons it
// lists) and has no overrides; it gives pwg-raster-document-sheet-back only
// to a printer that prints two-sided.
void expect_conformance(const AppServer& server, const std::string& printer, bool paintjet) {
    make_conformance_files(server.dir());
    const RunResult r = test_support::run_program(
        "/usr/bin/ipptool", {"-I", "-T", "120", "-V", "2.0", "-t", "-f", (server.dir() / "onepage-letter.pdf").string(),
                             server.printer_uri(printer), (server.dir() / "ipp-everywhere.test").string()});
    std::set<std::string> allowed = {"overrides-supported", "job-state-reasons"};
    if (paintjet) {
        allowed.insert({"identify-actions-default", "identify-actions-supported", "pwg-raster-document-sheet-back"});
    }
    const std::map<std::string, std::vector<std::string>> failed = failures_of(r.out);
    for (const auto& [test, expected] : failed) {
        EXPECT_TRUE(test == "Print-Job with job-hold-until" || test.rfind("PWG 5100.14 section 5.1/5.2", 0) == 0)
            << test;
        for (const std::string& e : expected) {
            EXPECT_TRUE(allowed.count(e.substr(0, e.find(' '))) != 0) << test << ": " << e;
        }
    }
    // Pages printed: PDF, JPEG and PWG rasters at each resolution offered.
    const int passed = static_cast<int>(std::count(r.out.begin(), r.out.end(), '[')) - static_cast<int>(failed.size());
    EXPECT_GT(passed, paintjet ? 60 : 120) << r.out;
    const std::string sample =
        paintjet ? "Print onepage-letter @ 180dpi, srgb-8" : "Print onepage-letter @ 600dpi, srgb-8";
    EXPECT_NE(r.out.find(sample), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(sample + ", deflate                  [FAIL]"), std::string::npos);
    EXPECT_TRUE(server.alive());
}

TEST_F(PrinterApp, Pcl5cPassesIppEverywhere) {
    if (!have_ghostscript()) GTEST_SKIP() << kNoGhostscript;
    expect_conformance(*server_, kPcl5c, false);
}

TEST_F(PrinterApp, PaintJetXlPassesIppEverywhere) {
    if (!have_ghostscript()) GTEST_SKIP() << kNoGhostscript;
    expect_conformance(*server_, kPaintJet, true);
}

// PAPPL can start two jobs of a printer at once (a job created without a
// document and cancelled while another prints, as IPP/1.1's suite does),
// which then share and close one device, and can deadlock on a raster
// streamed while another job prints. Crowds of small jobs at once: IPP/1.1's
// suite beside four clients that create and cancel jobs, and print (and
// cancel) an image, a PDF and a streamed raster. The server stays up and
// answers, every job ends, every job that completed decodes, one cancelled
// while printing is closed, and the state file is whole.
TEST_F(PrinterApp, StaysUpThroughManyClientsAndCancels) {
    if (!have_ghostscript()) GTEST_SKIP() << kNoGhostscript;
    const std::string uri = server_->printer_uri(kPcl5c);
    const std::string image = file("small.ppm", read_file(fs::path(PCLRASTER_SOURCE_DIR) / "examples/sample.ppm"));
    const std::string document = pdf("crowd", 1);
    const unsigned letter[2] = {612, 792};
    const std::string raster = file(
        "crowd.pwg", test_support::raster_stream({sheet_page(1275, 1650, 150, letter, false)}, CUPS_RASTER_WRITE_PWG));
    const std::string low = "ATTR resolution printer-resolution 150dpi";
    const std::string cancel = "\tATTR integer job-id $job-id\n\tSTATUS successful-ok\n";
    const std::string create_and_cancel =
        test_support::ipp_test("Create-Job", "Create-Job", "\tSTATUS successful-ok\n\tEXPECT job-id") +
        test_support::ipp_test("Cancel-Job", "Cancel-Job", cancel);
    const std::string print_and_cancel =
        test_support::ipp_test("Print-Job", "Print-Job",
                               "\tATTR name job-name \"$jobname\"\n"
                               "\tATTR mimeMediaType document-format $filetype\n"
                               "\tGROUP job-attributes-tag\n\t" +
                                   low +
                                   "\n\tFILE $filename\n"
                                   "\tSTATUS successful-ok\n"
                                   "\tEXPECT job-id") +
        test_support::ipp_test("Cancel-Job", "Cancel-Job", cancel + "\tSTATUS client-error-not-possible");
    const std::string create_test = file("create-cancel.test", create_and_cancel);
    const std::string cancel_test = file("print-cancel.test", print_and_cancel);
    const auto name_of = [](int client, int job) {
        std::string name = "c";
        name += std::to_string(client);
        name += "j";
        name += std::to_string(job);
        return name;
    };
    const std::string jobs = test_support::ipp_test("Get-Jobs", "Get-Jobs",
                                                    "\tATTR keyword which-jobs not-completed\n"
                                                    "\tSTATUS successful-ok\n"
                                                    "\tEXPECT !job-id");
    // Three crowds, one after the other: after each the server answers,
    // every job has ended, and the state file is whole.
    for (int round = 1; round <= 3; ++round) {
        const auto name_in_round = [&](int c, int j) {
            std::string name = "r";
            name += std::to_string(round);
            name += name_of(c, j);
            return name;
        };
        std::atomic<int> unprinted{0};
        std::vector<std::thread> clients;
        clients.emplace_back([&] {
            test_support::run_program("/usr/bin/ipptool",
                                      {"-T", "30", "-t", "-f", image, uri, "/usr/share/cups/ipptool/ipp-1.1.test"});
        });
        for (int c = 0; c < 4; ++c) {
            clients.emplace_back([&, c] {
                for (int j = 0; j < 8; ++j) {
                    const std::string name = name_in_round(c, j);
                    switch (j % 4) {
                        case 0: test_support::run_program("/usr/bin/ipptool", {"-T", "30", uri, create_test}); break;
                        case 1:
                            test_support::run_program("/usr/bin/ipptool",
                                                      {"-T", "30", "-d", "jobname=" + name, "-f",
                                                       j % 8 == 1 ? image : document, uri, cancel_test});
                            break;
                        case 2: unprinted += test_support::print_file(*server_, kPcl5c, raster, name) ? 0 : 1; break;
                        default:
                            unprinted += test_support::print_file(*server_, kPcl5c, document, name, low) ? 0 : 1;
                            break;
                    }
                }
            });
        }
        for (std::thread& t : clients) t.join();
        ASSERT_TRUE(server_->alive()) << "round " << round << "\n" << server_->why();
        // Each client's job that completed decodes; one cancelled is closed.
        for (int c = 0; c < 4; ++c) {
            for (int j = 1; j < 8; ++j) {
                const std::string name = name_in_round(c, j);
                const std::string job = server_->output(name);
                if (j % 4 >= 2) {
                    EXPECT_EQ(decode(job).rfind("P6\n", 0), 0U) << name;
                } else if (j % 4 == 1 && !job.empty()) {
                    EXPECT_TRUE(ends_with(job, "\033E\033%-12345X")) << name << " is not closed";
                }
            }
        }
        EXPECT_EQ(unprinted, 0) << "round " << round;
        EXPECT_EQ(test_support::ipptool(*server_, jobs, {"-t"}, uri).status, 0)
            << "round " << round << ": jobs still waiting or printing";
        EXPECT_TRUE(app::unsealed_state(server_->state())) << "round " << round << ": the state file is not whole";
    }
}

// A resource of the server's web pages: its bytes, empty when it is not
// there. Over the control socket (`as_root`) its administrator's pages are
// there too; `language` is the reader's Accept-Language.
std::string web_resource(const AppServer& server, const std::string& path, bool as_root = false,
                         const char* language = nullptr) {
    const std::string host = as_root ? server.socket_path().string() : "localhost";
    http_t* http = httpConnect2(host.c_str(), as_root ? 0 : server.port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                30000, nullptr);
    if (http == nullptr) return "";
    std::string bytes;
    httpClearFields(http);
    if (language != nullptr) httpSetField(http, HTTP_FIELD_ACCEPT_LANGUAGE, language);
    if (httpGet(http, path.c_str()) == 0) {
        http_status_t status;
        while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
        }
        char buffer[8192];
        ssize_t got;
        while ((got = httpRead2(http, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(got));
        if (status != HTTP_STATUS_OK) bytes.clear();
    }
    httpClose(http);
    return bytes;
}

// Each model shows icons of its own, in every size, as its printers'
// printer-icons, and a page of its supplies.
TEST_F(PrinterApp, EachModelHasIconsAndASuppliesPage) {
    const fs::path icons = fs::path(PCLRASTER_SOURCE_DIR) / "src/app/icons";
    const struct {
        const std::string& printer;
        const char* drawing;
    } models[] = {{kPcl5c, "laser"}, {kPaintJet, "inkjet"}};
    for (const auto& m : models) {
        const std::pair<const char*, const char*> sizes[] = {{"sm", "48"}, {"md", "128"}, {"lg", "512"}};
        for (const auto& [name, size] : sizes) {
            const std::string served = web_resource(*server_, "/" + m.printer + "/icon-" + name + ".png");
            EXPECT_TRUE(served == read_file(icons / (std::string(m.drawing) + "-" + size + ".png")))
                << m.printer << " " << name << ": " << served.size() << " bytes";
        }
    }
    EXPECT_EQ(server_->log().find("Driver does not provide printer icons"), std::string::npos);
    // The supplies' page that printer-supply-info-uri names is there.
    EXPECT_NE(web_resource(*server_, "/" + kPcl5c + "/supplies").find("Supplies"), std::string::npos);
}

// The vendor options show labels on the printer's web page, in English
// whatever the reader's language, and their strings' languages are said
// at most once however often the printer is asked (PAPPL 1.3.1 repeats
// them, more with each Get-Printer-Attributes).
TEST_F(PrinterApp, VendorOptionsShowTheirLabels) {
    for (const char* language : {"en-US,en;q=0.9", "de-DE,de;q=0.9"}) {
        const std::string page = web_resource(*server_, "/" + kPcl5c + "/printing", true, language);
        for (const char* label :
             {"<th>Render algorithm:</th>", "<option value=\"error-diffusion\">Error diffusion</option>",
              "<option value=\"cluster-dither\">Cluster dither</option>", "<th>Dark image:</th>"}) {
            EXPECT_NE(page.find(label), std::string::npos) << language << ": " << label << "\n" << page;
        }
    }
    for (int ask = 1; ask <= 3; ++ask) {
        http_t* http =
            httpConnect2("localhost", server_->port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
        ASSERT_NE(http, nullptr);
        ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     server_->printer_uri(kPcl5c).c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                     "printer-strings-languages-supported");
        ipp_t* response = cupsDoRequest(http, request, "/ipp/print");
        int said = 0;
        for (ipp_attribute_t* a = ippFirstAttribute(response); a != nullptr; a = ippNextAttribute(response)) {
            const char* name = ippGetName(a);
            said += name != nullptr && std::string(name) == "printer-strings-languages-supported";
        }
        // PAPPL adds them after its first answer is made: from the second on.
        EXPECT_EQ(said, ask == 1 ? std::min(said, 1) : 1) << "asked " << ask << " times";
        ippDelete(response);
        httpClose(http);
    }
}

// A web page's form posted to the server without credentials: its HTTP
// status.
http_status_t post_form(const AppServer& server, const std::string& path, const std::string& form) {
    http_t* http =
        httpConnect2("localhost", server.port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
    if (http == nullptr) return HTTP_STATUS_ERROR;
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/x-www-form-urlencoded");
    httpSetLength(http, form.size());
    http_status_t status = HTTP_STATUS_ERROR;
    if (httpPost(http, path.c_str()) == 0 &&
        httpWrite2(http, form.data(), form.size()) == static_cast<ssize_t>(form.size())) {
        while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
        }
    }
    httpClose(http);
    return status;
}

// An HTTP GET of `path`: the page's text, empty when it is not there.
std::string get_page(const AppServer& server, const std::string& path) {
    http_t* http =
        httpConnect2("localhost", server.port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
    if (http == nullptr) return "";
    httpClearFields(http);
    std::string page;
    if (httpGet(http, path.c_str()) == 0) {
        http_status_t status;
        while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
        }
        char chunk[8192];
        ssize_t n;
        while (status == HTTP_STATUS_OK && (n = httpRead2(http, chunk, sizeof chunk)) > 0) {
            page.append(chunk, static_cast<std::size_t>(n));
        }
    }
    httpClose(http);
    return page;
}

// A job is its owner's, as in CUPS: another user may not cancel, hold or
// release it, and sees it without its name and owner; its owner cancels it
// (Cancel-My-Jobs too). The job a printer prints, and its pausing, are
// administration, on IPP and on the printer's web page, whose session
// token is no permission.
TEST_F(PrinterApp, AJobIsItsOwners) {
    ASSERT_EQ(server_->command({"pause", "-d", kPaintJet}).status, 0);  // its jobs wait
    const std::string pcl = file("secret.pcl", "\033E");
    const auto as = [](const std::string& user, const std::string& test) {
        std::string t = test;
        for (std::size_t at = t.find("$user"); at != std::string::npos; at = t.find("$user", at)) t.replace(at, 5, user);
        return t;
    };
    const std::string submit = test_support::ipp_test(
        "Print-Job", "Print-Job",
        "\tATTR name job-name payroll-2027\n\tATTR mimeMediaType document-format application/vnd.hp-PCL\n"
        "\tFILE $filename\n\tSTATUS successful-ok\n\tEXPECT job-id");
    ASSERT_EQ(test_support::ipptool(*server_, as("alice", submit), {"-t", "-f", pcl}, server_->printer_uri(kPaintJet))
                  .status,
              0);
    const std::string refused = "\tSTATUS client-error-forbidden\n\tEXPECT status-message WITH-VALUE "
                                "\"only the owner of job 1 (alice), root and members of lpadmin may ";
    const std::string job = "\tATTR integer job-id 1\n";
    const std::string others =
        test_support::ipp_test("Cancel-Job", "Cancel-Job", job + refused + "cancel it\"") +
        test_support::ipp_test("Hold-Job", "Hold-Job", job + refused + "hold it\"") +
        test_support::ipp_test("Release-Job", "Release-Job", job + refused + "release it\"") +
        test_support::ipp_test("Get-Jobs", "Get-Jobs",
                               "\tATTR keyword requested-attributes job-id,job-name,job-originating-user-name\n"
                               "\tSTATUS successful-ok\n\tEXPECT job-name WITH-VALUE withheld\n"
                               "\tEXPECT job-originating-user-name WITH-VALUE withheld") +
        test_support::ipp_test("Get-Job-Attributes", "Get-Job-Attributes",
                               job + "\tSTATUS successful-ok\n\tEXPECT job-name WITH-VALUE withheld") +
        test_support::ipp_test("Cancel-Current-Job", "Cancel-Current-Job",
                               "\tSTATUS client-error-forbidden\n\tEXPECT status-message WITH-VALUE \"/may cancel the "
                               "job a printer prints/\"") +
        test_support::ipp_test("Disable-Printer", "Disable-Printer",
                               "\tSTATUS client-error-forbidden\n\tEXPECT status-message WITH-VALUE \"/may pause and "
                               "resume printers/\"") +
        test_support::ipp_test("Cancel-My-Jobs", "Cancel-My-Jobs", "\tSTATUS successful-ok");
    const RunResult mallory =
        test_support::ipptool(*server_, as("mallory", others), {"-t"}, server_->printer_uri(kPaintJet));
    EXPECT_EQ(mallory.status, 0) << mallory.out;
    const std::string owner =
        test_support::ipp_test("Get-Job-Attributes", "Get-Job-Attributes",
                               job + "\tSTATUS successful-ok\n\tEXPECT job-name WITH-VALUE payroll-2027\n"
                                     "\tEXPECT job-state WITH-VALUE 3") +
        test_support::ipp_test("Cancel-My-Jobs", "Cancel-My-Jobs", "\tSTATUS successful-ok") +
        test_support::ipp_test("Cancelled", "Get-Job-Attributes",
                               job + "\tSTATUS successful-ok\n\tEXPECT job-state WITH-VALUE 7");
    const RunResult alice = test_support::ipptool(*server_, as("alice", owner), {"-t"}, server_->printer_uri(kPaintJet));
    EXPECT_EQ(alice.status, 0) << alice.out;

    // The printer's page, seen by anyone, hands out its token; with it, a
    // form that pauses the printer is still refused.
    const std::string page = get_page(*server_, "/" + kPcl5c);
    const std::smatch token = [&] {
        std::smatch m;
        std::regex_search(page, m, std::regex("name=\"session\" value=\"([^\"]+)\""));
        return m;
    }();
    ASSERT_EQ(token.size(), 2U) << page;
    post_form(*server_, "/" + kPcl5c, "session=" + token[1].str() + "&action=pause-printer");
    const std::string idle = test_support::ipp_test("Not paused", "Get-Printer-Attributes",
                                                    "\tSTATUS successful-ok\n\tEXPECT printer-state WITH-VALUE 3");
    const RunResult state = test_support::ipptool(*server_, idle, {"-t"}, server_->printer_uri(kPcl5c));
    EXPECT_EQ(state.status, 0) << state.out;
}

// Administration is for root, the server's own user and members of
// lpadmin, through every door: the sub-commands (the control socket, by the
// peer's credentials), IPP over TCP without signing in, the web pages'
// forms (from localhost too). Anyone may still print, and cancel a job of
// their own.
TEST_F(PrinterApp, OnlyAdministratorsAdminister) {
    if (::getuid() != 0) GTEST_SKIP() << "acting as another user takes root";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    const int user = static_cast<int>(nobody->pw_uid);
    fs::permissions(server_->dir(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const std::string outside = (server_->dir() / "mine.prn").string();
    const struct {
        std::vector<std::string> args;
        std::string refusal;
    } sub_commands[] = {
        {{"add", "-d", "mine", "-m", "pcl5c", "-v", "file://" + (server_->dir() / "out" / "mine.prn").string()},
         "may add printers"},
        {{"delete", "-d", kPaintJet}, "may delete printers"},
        {{"modify", "-d", kPcl5c, "-o", "print-quality-default=draft"}, "may change printers"},
        {{"pause", "-d", kPcl5c}, "may pause and resume printers"},
        {{"default", "-d", kPaintJet}, "may change the server's settings"},
        {{"shutdown"}, "may shut the server down"},
    };
    for (const auto& c : sub_commands) {
        const RunResult r = server_->command(c.args, user);
        EXPECT_NE(r.status, 0) << c.args[0];
        EXPECT_NE(r.err.find("only root and members of lpadmin " + c.refusal), std::string::npos)
            << c.args[0] << ": " << r.err;
    }
    const std::string over_tcp = " (over the network, signed in through the server's authentication service)";
    const auto forbidden = [&](const std::string& what) {
        return "\tSTATUS client-error-forbidden\n\tEXPECT status-message WITH-VALUE \"only root and members of "
               "lpadmin may " +
               what + over_tcp + "\"";
    };
    const std::string system_test =
        "{\n\tNAME \"Create-Printer\"\n\tOPERATION Create-Printer\n\tGROUP operation-attributes-tag\n"
        "\tATTR charset attributes-charset utf-8\n\tATTR naturalLanguage attributes-natural-language en\n"
        "\tATTR uri system-uri $uri\n\tATTR name requesting-user-name $user\n"
        "\tGROUP printer-attributes-tag\n\tATTR name printer-name mine\n\tATTR keyword smi55357-driver pcl5c\n"
        "\tATTR uri smi55357-device-uri file://" +
        outside + "\n" + forbidden("add printers") +
        "\n}\n"
        "{\n\tNAME \"Shutdown-All-Printers\"\n\tOPERATION Shutdown-All-Printers\n\tGROUP operation-attributes-tag\n"
        "\tATTR charset attributes-charset utf-8\n\tATTR naturalLanguage attributes-natural-language en\n"
        "\tATTR uri system-uri $uri\n\tATTR name requesting-user-name $user\n" +
        forbidden("shut the server down") + "\n}\n";
    const RunResult system = test_support::ipptool(*server_, system_test, {"-t"}, server_->system_uri());
    EXPECT_EQ(system.status, 0) << system.out;
    const std::string printer_test =
        test_support::ipp_test("Set-Printer-Attributes", "Set-Printer-Attributes",
                               "\tGROUP printer-attributes-tag\n\tATTR keyword print-quality-default draft\n" +
                                   forbidden("change printers")) +
        test_support::ipp_test("Pause-Printer", "Pause-Printer", forbidden("pause and resume printers"));
    const RunResult printer = test_support::ipptool(*server_, printer_test, {"-t"}, server_->printer_uri(kPcl5c));
    EXPECT_EQ(printer.status, 0) << printer.out;
    EXPECT_EQ(post_form(*server_, "/" + kPaintJet + "/delete", "session=x&confirm=1"), HTTP_STATUS_FORBIDDEN);
    EXPECT_EQ(post_form(*server_, "/addprinter",
                        "session=x&printer_name=mine&driver_name=pcl5c&device_uri=file://" + outside),
              HTTP_STATUS_FORBIDDEN);

    EXPECT_TRUE(server_->alive());
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_EQ(server_->command({"printers"}).out, kPcl5c + "\n" + kPaintJet + "\n");
    // Anyone may print.
    const std::string document = file("by-nobody.pcl", "\033E\033%-12345X");
    fs::permissions(document, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    const RunResult printed = server_->command({"submit", "-d", kPcl5c, "-t", "by-nobody", document}, user);
    EXPECT_EQ(printed.status, 0) << printed.err;
    for (int i = 0; i < 100 && server_->output("by-nobody").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(server_->output("by-nobody"), "\033E\033%-12345X");
    // And cancel a job of their own (held on a paused printer).
    ASSERT_EQ(server_->command({"pause", "-d", kPaintJet}).status, 0);
    const RunResult held = server_->command({"submit", "-d", kPaintJet, "-t", "held", document}, user);
    ASSERT_EQ(held.status, 0) << held.err;
    const std::string id =
        held.out.substr(held.out.rfind('-') + 1, held.out.find_last_not_of("\n") - held.out.rfind('-'));
    const RunResult cancelled = server_->command({"cancel", "-d", kPaintJet, "-j", id}, user);
    EXPECT_EQ(cancelled.status, 0) << held.out << cancelled.err;
    EXPECT_EQ(server_->command({"resume", "-d", kPaintJet}).status, 0);
    EXPECT_EQ(server_->output("held"), "");
}

// A file: device writes only in the server's output folder, or on a
// printer port: a path elsewhere, or a link out of the folder, is refused
// when the printer is added, saying where it may be, and nothing is
// written there.
TEST_F(PrinterApp, FileDevicesStayInTheOutputFolder) {
    const fs::path out = server_->dir() / "out";
    const fs::path elsewhere = server_->dir() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, out / "link");
    fs::create_directories(out / "kept");
    const std::string where = "a file: device is a file or folder in the output folder " + out.string() +
                              ", or a printer port such as /dev/usb/lp0, not ";
    const struct {
        std::string uri;
        bool taken;
    } cases[] = {
        {"file://" + (elsewhere / "job.prn").string(), false},
        {"file://" + elsewhere.string() + "/", false},
        {"file://" + (out / ".." / "job.prn").string(), false},
        {"file://" + (out / "link" / "job.prn").string(), false},
        {"file://" + (out / "link").string(), false},
        {"file://" + (out / "kept").string() + "/", true},
        {"file:///dev/null", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "device" + std::to_string(++n);
        const RunResult r = server_->command({"add", "-d", name, "-m", "pcl5c", "-v", c.uri});
        EXPECT_EQ(r.status == 0, c.taken) << c.uri << ": " << r.err;
        if (!c.taken) {
            EXPECT_NE(r.err.find(where), std::string::npos) << c.uri << ": " << r.err;
        }
    }
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// A device error that waiting does not mend ends the job aborted, saying
// why, and leaves the printer free for the next job: a file device made a
// link after the printer was added. A job name too long for a file name is
// shortened, its number keeping it unique.
TEST_F(PrinterApp, DeviceErrorsThatWaitingCannotMendAbortTheJob) {
    const std::string pcl = file("job.pcl", "\033E\033*r1A\033*rC\f\033E");
    const std::string long_name(250, 'n');
    EXPECT_TRUE(test_support::print_file(*server_, kPcl5c, pcl, long_name));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(server_->dir() / "out")) names.push_back(entry.path().filename());
    ASSERT_EQ(names.size(), 1U);
    EXPECT_LE(names[0].size(), 255U);
    EXPECT_TRUE(names[0].starts_with("1-nnnn") && names[0].ends_with(".prn")) << names[0];

    const fs::path device = server_->dir() / "out" / "linked.pcl";
    std::ofstream(device).close();
    ASSERT_EQ(server_->command({"add", "-d", "linked", "-m", "pcl5c", "-v", "file://" + device.string()}).status, 0);
    const fs::path elsewhere = server_->dir() / "elsewhere.pcl";
    fs::remove(device);
    fs::create_symlink(elsewhere, device);
    const std::string aborted =
        test_support::ipp_test("Print-Job", "Print-Job",
                               "\tATTR mimeMediaType document-format application/vnd.hp-PCL\n\tFILE $filename\n"
                               "\tSTATUS successful-ok\n\tEXPECT job-id") +
        test_support::ipp_test("Aborted, saying why", "Get-Job-Attributes",
                               "\tATTR integer job-id $job-id\n\tDELAY 0.1\n"
                               "\tEXPECT job-state WITH-VALUE 8 REPEAT-NO-MATCH REPEAT-LIMIT 100\n"
                               "\tEXPECT job-state-message WITH-VALUE \"/^the job cannot print on its printer's "
                               "device: cannot write to " + device.string() + ": ./\"") +
        test_support::ipp_test("The printer is free", "Get-Printer-Attributes",
                               "\tDELAY 0.1\n\tEXPECT printer-state WITH-VALUE 3 REPEAT-NO-MATCH REPEAT-LIMIT 50");
    const RunResult r = test_support::ipptool(*server_, aborted, {"-t", "-f", pcl}, server_->printer_uri("linked"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(fs::exists(elsewhere)) << "the job wrote through the link";
    // The link gone, the printer prints again.
    fs::remove(device);
    std::ofstream(device).close();
    EXPECT_TRUE(test_support::print_file(*server_, "linked", pcl, "after"));
    EXPECT_EQ(read_file(device), read_file(pcl));
}

// The server's own options: a port in use is refused, with a reason, and
// nothing listens; so is a word it does not know. A sub-command finds no
// server and says so: it starts none.
// A server asked to stop (SIGTERM, as the service manager stops it) while
// nothing prints stops within seconds, its held jobs kept for its next
// start (PAPPL waits a minute for them).
TEST(PrinterAppServer, AStopWithHeldJobsTakesSeconds) {
    AppServer server;
    ASSERT_TRUE(server.start()) << server.why();
    ASSERT_TRUE(server.add_printer(kPcl5c, "pcl5c"));
    const fs::path document = server.dir() / "held.pcl";
    std::ofstream(document) << "\033E";
    const RunResult held = server.command({"submit", "-d", kPcl5c, "-o", "job-hold-until=indefinite", document});
    ASSERT_EQ(held.status, 0) << held.err;
    EXPECT_TRUE(server.stop(SIGTERM, 10)) << "the server took more than 10 seconds to stop";
    ASSERT_TRUE(server.start()) << server.why();
    const RunResult jobs = server.command({"jobs"});
    EXPECT_NE(jobs.out.find("pending-held"), std::string::npos) << jobs.out;
}

// A log of any size: the server logs to its standard error, a file already
// past PAPPL's rotation size (1 MB), and goes on answering and logging.
TEST(PrinterAppServer, ALogOfAnySizeKeepsTheServerAnswering) {
    AppServer server;
    server.log_to_standard_error();
    std::ofstream(server.dir() / "server.out", std::ios::binary) << std::string(std::size_t{1} << 21, 'x') << '\n';
    ASSERT_TRUE(server.start()) << "the server did not start";
    for (int i = 0; i < 5; ++i) {
        const RunResult r = server.command({"printers"});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    EXPECT_TRUE(server.alive());
    EXPECT_GT(fs::file_size(server.dir() / "server.out"), (std::uintmax_t{1} << 21) + 100) << "nothing more was logged";
}

// A user's control socket is in a folder of the user's alone, and a client
// sends nothing to a socket that someone else made.
TEST(PrinterAppServer, AUsersControlSocketIsTheUsersAlone) {
    const test_support::TempFolder tmp("sockets");
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    EXPECT_EQ(app::control_socket("name", 0), "/run/pclraster-printer-app/name.sock");
    EXPECT_EQ(app::control_socket("name", 54321), (tmp / "name-54321" / "name.sock").string());
    ::unsetenv("TMPDIR");
    // A folder of its own is made for the user alone; one that is there
    // already, open to others, is not used.
    EXPECT_TRUE(app::make_socket_folder((tmp / "mine" / "name.sock").string()));
    EXPECT_EQ(fs::status(tmp / "mine").permissions() & fs::perms::all, fs::perms::owner_all);
    fs::create_directory(tmp / "open");
    fs::permissions(tmp / "open", fs::perms::all);
    EXPECT_FALSE(app::make_socket_folder((tmp / "open" / "name.sock").string()));

    if (::getuid() != 0) GTEST_SKIP() << "needs root for a socket of another user's";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    const fs::path socket = tmp / "theirs.sock";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    ASSERT_EQ(::chown(socket.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    const RunResult r = test_support::run_program(PRINTER_APP_PATH, {"--control-socket=" + socket.string(), "printers"});
    ::close(fd);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pclraster-printer-app: the control socket " + socket.string() +
                         " belongs to nobody, not to you, root or the service: nothing is sent to it\n");
}

TEST(PrinterAppServer, RefusesWhatItCannotDo) {
    char machine[256] = "";
    ::gethostname(machine, sizeof machine);
    const std::string machine_file = read_file("/etc/hostname");
    AppServer first;
    ASSERT_TRUE(first.start()) << first.why();
    ASSERT_TRUE(first.add_printer(kPcl5c, "pcl5c"));
    // Its host name is its own: the machine keeps its name (PAPPL would
    // write "localhost" into it, as root).
    char now[256] = "";
    ::gethostname(now, sizeof now);
    EXPECT_STREQ(now, machine);
    EXPECT_EQ(read_file("/etc/hostname"), machine_file);
    const RunResult second =
        first.command({"server", "-o", "server-port=" + std::to_string(first.port()), "-o", "listen-hostname=localhost",
                       "-o", "spool-directory=" + (first.dir() / "other-spool").string(), "-o",
                       "state-file=" + (first.dir() / "other-state").string()});
    EXPECT_NE(second.status, 0);
    EXPECT_NE(second.err.find("a server is already running on the control socket "), std::string::npos) << second.err;
    EXPECT_TRUE(first.alive());
    // The first keeps its socket and its printers.
    const RunResult printers_of_first = first.command({"printers"});
    EXPECT_EQ(printers_of_first.status, 0) << printers_of_first.err;
    EXPECT_NE(printers_of_first.out.find(kPcl5c), std::string::npos) << printers_of_first.out;
    // A port in use is refused too, with a reason, and nothing listens.
    AppServer other;
    const RunResult taken = other.command(
        {"server", "-o", "server-port=" + std::to_string(first.port()), "-o", "listen-hostname=localhost"});
    EXPECT_NE(taken.status, 0);
    EXPECT_NE(taken.err.find("cannot listen on localhost:" + std::to_string(first.port())), std::string::npos)
        << taken.err;
    const RunResult level = first.command({"server", "-o", "log-level=loud"});
    EXPECT_NE(level.status, 0);
    EXPECT_NE(level.err.find("the log level must be fatal, error, warn, info or debug, not 'loud'"), std::string::npos)
        << level.err;
    const RunResult option = first.command({"server", "-o", "server-options=no-tls,fast"});
    EXPECT_NE(option.err.find("unknown server option 'fast'"), std::string::npos) << option.err;
    first.kill();

    AppServer none;
    const RunResult printers = none.command({"printers"});
    EXPECT_EQ(printers.status, 1);
    EXPECT_NE(printers.err.find("no server is running; start one with"), std::string::npos) << printers.err;
    const RunResult drivers = none.command({"drivers"});
    EXPECT_EQ(drivers.status, 0);
    EXPECT_EQ(drivers.out,
              "pcl5c \"HP PCL 5c colour printer\" \"MFG:HP;CMD:PCL;\"\n"
              "paintjet_xl \"HP PaintJet XL\" \"MFG:HP;MDL:PaintJet XL;CMD:PCL;\"\n");
    // Nothing made: no folder, no socket, no state.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(none.dir())) ++entries;
    EXPECT_EQ(entries, 3) << "only the test's own out/, spool/ and link";
}

// A system of PAPPL's own in this process, not running, with one printer
// of the PCL 5c driver whose number is `printer_id`, its device a folder;
// its folder and log named after `name`. Deleted with the folder.
class InProcessSystem {
public:
    InProcessSystem(const std::string& name, int printer_id)
        : dir_(fs::temp_directory_path() / ("pclraster-" + name + "-" + std::to_string(::getpid()))) {
        fs::create_directories(dir_ / "out");
        system_ = papplSystemCreate(PAPPL_SOPTIONS_NONE, name.c_str(), 0, nullptr, dir_.c_str(), log().c_str(),
                                    PAPPL_LOGLEVEL_DEBUG, nullptr, false);
        if (system_ == nullptr) return;
        const std::span<pappl_pr_driver_t> drivers = app::drivers();
        papplSystemSetPrinterDrivers(system_, static_cast<int>(drivers.size()), drivers.data(), nullptr, nullptr,
                                     app::fill_driver, nullptr);
        printer_ = papplPrinterCreate(system_, printer_id, name.c_str(), "pcl5c", "MFG:HP;CMD:PCL;",
                                      ("file://" + (dir_ / "out").string() + "/").c_str());
    }
    InProcessSystem(const InProcessSystem&) = delete;
    InProcessSystem& operator=(const InProcessSystem&) = delete;
    ~InProcessSystem() {
        if (system_ != nullptr) papplSystemDelete(system_);
        fs::remove_all(dir_);
    }
    pappl_printer_t* printer() const { return printer_; }
    fs::path log() const { return dir_ / "log"; }
    // A job of a PCL file (a reset) named `name`.
    pappl_job_t* pcl_job(const std::string& name) const {
        const fs::path file = dir_ / (name + ".pcl");
        std::ofstream(file) << "\033E";
        return papplJobCreateWithFile(printer_, "test", "application/vnd.hp-PCL", name.c_str(), 0, nullptr,
                                      file.c_str());
    }

private:
    fs::path dir_;
    pappl_system_t* system_ = nullptr;
    pappl_printer_t* printer_ = nullptr;
};

// A job waits for its printer's turn: PAPPL's own job thread, started for
// a job of a printer whose gate is held, starts nothing until the gate is
// let go. The system not running, its job ends without opening the
// device; the printer's number is not its job's.
TEST(PrinterAppGate, AJobWaitsForItsPrintersTurn) {
    ASSERT_EQ(app::takeovers_not_standing(), "");
    const int printer_id = 7;
    const InProcessSystem in_process("gate", printer_id);
    ASSERT_NE(in_process.printer(), nullptr);
    const fs::path log = in_process.log();
    const auto log_says = [&](const std::string& words) { return read_file(log).find(words) != std::string::npos; };
    const auto wait_for = [&](const std::string& words) {
        for (int i = 0; i < 100 && !log_says(words); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return log_says(words);
    };
    {
        const std::lock_guard turn(app::printer_gate(printer_id));
        pappl_job_t* job = in_process.pcl_job("waits");
        ASSERT_NE(job, nullptr);
        ASSERT_NE(papplJobGetID(job), printer_id);
        EXPECT_TRUE(wait_for("Starting job " + std::to_string(papplJobGetID(job))));  // its thread made
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_FALSE(log_says("Starting print job.")) << "the job started while its printer's turn was taken";
    }
    EXPECT_TRUE(wait_for("Starting print job.")) << "the job did not start in its turn";
    EXPECT_TRUE(wait_for("job-impressions-completed"));
}

// A job that is no longer waiting to print when its turn comes (cancelled
// while it waited) is left alone: its processing does not run.
TEST(PrinterAppGate, AJobNoLongerWaitingIsLeftAlone) {
    ASSERT_EQ(app::takeovers_not_standing(), "");
    const InProcessSystem in_process("left", 3);
    ASSERT_NE(in_process.printer(), nullptr);
    // The printer paused: PAPPL starts none of its jobs, which are printed
    // here, in their turns.
    papplPrinterPause(in_process.printer());
    pappl_job_t* cancelled = in_process.pcl_job("cancelled");
    ASSERT_NE(cancelled, nullptr);
    papplJobCancel(cancelled);
    bool ran = false;
    bool left = false;
    app::process_in_turn(
        cancelled, [&] { ran = true; }, [&] { left = true; });
    EXPECT_FALSE(ran) << "a cancelled job was processed in its turn";
    EXPECT_TRUE(left);
    pappl_job_t* waiting = in_process.pcl_job("waiting");
    ASSERT_NE(waiting, nullptr);
    app::process_in_turn(waiting, [&] {
        ran = true;
        EXPECT_EQ(app::job_in_turn(), papplJobGetID(waiting));
    });
    EXPECT_TRUE(ran) << "a waiting job was not processed in its turn";
    EXPECT_EQ(app::job_in_turn(), 0);
}

// Ghostscript, bounded: a renderer that spins is stopped at its page's
// share of the processor, one asked to stop (the job's cancel, the
// server's stop) is ended at once, and each end says why.
TEST(PrinterAppRenderer, ARendererEndsSayingWhy) {
    const test_support::TempFolder dir("renderer");
    const int messages = ::open((dir / "messages").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(messages, 0);
    const struct {
        const char* name;
        std::vector<std::string> argv;
        app::RenderStop stop;
        std::string last_words;
        std::string refusal;  // empty: it ends well
    } cases[] = {
        {"a program that ends well", {"true"}, app::RenderStop::none, "", ""},
        {"a program that fails, in its words", {"sh", "-c", "exit 3"}, app::RenderStop::none, "Unrecoverable error",
         "Ghostscript could not render the document: Unrecoverable error"},
        {"a loop, at its page's time", {"sh", "-c", "while :; do :; done"}, app::RenderStop::none, "",
         "Ghostscript took more than 1 seconds of the processor a page: the document is stopped "
         "(render-page-seconds)"},
        {"a cancel", {"sleep", "60"}, app::RenderStop::cancelled, "", "the job was cancelled"},
        {"the server's stop", {"sleep", "60"}, app::RenderStop::server_stopped, "",
         "the server stopped while Ghostscript rendered the document"},
    };
    for (const auto& c : cases) {
        std::atomic<bool> asked{false};
        std::string refusal;
        try {
            app::Renderer renderer(c.argv, messages, app::RenderLimits{256, 1}, [&] {
                return asked ? c.stop : app::RenderStop::none;
            });
            asked = true;
            renderer.finish(c.last_words);
        } catch (const base::Failure& e) {
            refusal = e.what();
        }
        EXPECT_EQ(refusal, c.refusal) << c.name;
    }
    ::close(messages);
}

// A USB printer is added with the driver its IEEE 1284 device ID names.
TEST(PrinterAppDrivers, AUsbPrinterIsKnownByItsDeviceId) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"MFG:Hewlett-Packard;MDL:PaintJet XL;CMD:PCL;", "paintjet_xl"},
        {"MANUFACTURER:HP;MODEL:HP Color LaserJet 5M;COMMAND SET:PJL,PCL,POSTSCRIPT;", "pcl5c"},
        {"MFG:HP;MDL:DeskJet 1200C;CMD:PCL,PJL,HPGL;", "pcl5c"},
        {"MFG:Acme;MDL:Label 1;CMD:ZPL;", nullptr},
        {"", nullptr},
    };
    for (const auto& [id, driver] : cases) {
        const char* found = app::driver_for_device_id(id);
        EXPECT_STREQ(found, driver) << id;
    }
    // Each model's own device ID finds its driver; a panel message goes in
    // PJL, which only a wrapped job carries; envelopes need an envelope
    // tray.
    for (const pcl::PrinterProfile* model : pcl::kPrinterModels) {
        EXPECT_STREQ(app::driver_for_device_id(model->device_id), model->driver_name) << model->model_name;
        EXPECT_TRUE(!model->has_panel || model->wraps_job) << model->model_name;
        bool envelope_tray = false;
        for (const pcl::MediaChoice& tray : model->trays)
            envelope_tray = envelope_tray || std::string(tray.ipp_name) == "envelope";
        EXPECT_EQ(model->takes_envelopes, envelope_tray) << model->model_name;
        EXPECT_GT(model->pages_per_minute, 0) << model->model_name;
    }
}

// A server on loopback alone finds no dnssd: device (it has no DNS-SD
// client): such a printer is refused when it is made, saying why, and one
// kept in the state from before has its job aborted, saying why, while the
// server goes on.
TEST_F(PrinterApp, ADnssdPrinterOnLoopbackIsRefusedOrWaits) {
    const std::string dnssd = "dnssd://Office._pdl-datastream._tcp.local/";
    const RunResult added = server_->command({"add", "-d", "office", "-m", "pcl5c", "-v", dnssd});
    EXPECT_EQ(added.status, 1);
    EXPECT_NE(added.err.find("a dnssd: device is found through DNS-SD, which a server listening on loopback alone"),
              std::string::npos)
        << added.err;

    // The state's own printer put on a dnssd: device, as a server on every
    // address would have kept it.
    server_->kill();
    const std::optional<std::string> text = app::unsealed_state(server_->state());
    ASSERT_TRUE(text.has_value());
    std::string changed = *text;
    const std::string device = "uri=\"file://" + (server_->dir() / "out").string() + "/\"";
    const std::size_t at = changed.find(device, changed.find("name=\"" + kPcl5c + "\""));
    ASSERT_NE(at, std::string::npos) << changed;
    changed.replace(at, device.size(), "uri=\"" + dnssd + "\"");
    std::ofstream(server_->dir() / "state", std::ios::binary | std::ios::trunc) << app::sealed_state(changed);
    ASSERT_TRUE(server_->start()) << server_->why();
    const std::string waiting =
        test_support::ipp_test(
            "Print-Job", "Print-Job",
            "\tATTR mimeMediaType document-format application/vnd.hp-PCL\n\tFILE $filename\n"
            "\tSTATUS successful-ok\n\tEXPECT job-id") +
        test_support::ipp_test("The job is aborted, saying why", "Get-Job-Attributes",
                               "\tATTR integer job-id $job-id\n\tDELAY 0.1\n"
                               "\tEXPECT job-state WITH-VALUE 8 REPEAT-NO-MATCH REPEAT-LIMIT 100\n"
                               "\tEXPECT job-state-message WITH-VALUE \"/a dnssd: device is found through DNS-SD/\"");
    const RunResult shown = test_support::ipptool(*server_, waiting, {"-t", "-f", file("waits.pcl", "\033E")},
                                                  server_->printer_uri(kPcl5c));
    EXPECT_EQ(shown.status, 0) << shown.out;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(server_->alive()) << server_->why();
    EXPECT_EQ(server_->command({"printers"}).status, 0);
}

// The log's numbers whole, on every C library: the port users are told to
// read there, jobs' and pages' numbers.
TEST_F(PrinterApp, TheLogSaysEveryNumberWhole) {
    const std::string ppm = file("sample.ppm", read_file(fs::path(PCLRASTER_SOURCE_DIR) / "examples/sample.ppm"));
    print(kPcl5c, ppm, "logged");
    const std::string log = server_->log();
    EXPECT_NE(log.find("Listening for connections on 'localhost:" + std::to_string(server_->port()) + "'."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("] Page 1 sent, 1 copy."), std::string::npos) << log;
}

namespace {

std::string log_text(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::string text = app::log_text(format, arguments);
    va_end(arguments);
    return text;
}

}  // namespace

// A log message as PAPPL means it to read: numbers whole, strings with
// their control characters and quotes escaped, every '%' doubled for
// PAPPL to copy.
TEST(PrinterAppLog, MessagesAreFormattedWhole) {
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"a port", log_text("Listening on '%s:%d'.", "localhost", 8000), "Listening on 'localhost:8000'."},
        {"widths and sizes", log_text("%5d|%-4u|%ld|%lld|%x|%03d", 42, 7U, 123456789L, 1LL << 40, 255, 9),
         "   42|7   |123456789|1099511627776|ff|009"},
        {"widths from arguments", log_text("%*d|%.*s", 4, 12, 2, "abc"), "  12|abc"},
        {"reals", log_text("%.2f %g", 3.14159, 0.5), "3.14 0.5"},
        {"a string's quotes and control characters",
         log_text("name %s", "it's \"x\"\n\t\\\x01"), "name it\\'s \\\"x\\\"\\n\\t\\\\\\001"},
        {"no string", log_text("%s", static_cast<const char*>(nullptr)), "(null)"},
        {"a character", log_text("[%c]", 'z'), "[z]"},
        {"per cent signs", log_text("100%% of %s", "50%"), "100%% of 50%%"},
        {"an unknown conversion", log_text("%q"), "%%q"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
}

// Documents sent without a type are known by their first bytes; PDF
// renders whole sheets at the job's resolution; a panel message keeps to
// printable ASCII; the test page has the eight colours alone.
// PNG images of each colour type come out as 8-bit grey or RGB, what is
// transparent white; a cancel stops the reading.
TEST(PrinterAppDocuments, PngImagesAreReadAsGreyOrRgbOnWhite) {
    const auto s = [](std::initializer_list<int> bytes) {
        std::string out;
        for (int b : bytes) out.push_back(static_cast<char>(b));
        return out;
    };
    const std::string palette = test_support::png_chunk("PLTE", s({255, 0, 0, 0, 0, 255}));
    const struct {
        const char* name;
        std::string png;
        int depth;
        std::vector<std::uint8_t> pixels;
    } cases[] = {
        {"8-bit grey", test_support::png_image(2, 1, 8, 0, s({0, 255}), 2), 1, {0, 255}},
        {"1-bit grey", test_support::png_image(4, 2, 1, 0, s({0xa0, 0x50}), 1), 1, {255, 0, 255, 0, 0, 255, 0, 255}},
        {"16-bit grey", test_support::png_image(2, 1, 16, 0, s({0xff, 0xff, 0x80, 0x00}), 4), 1, {255, 128}},
        {"a palette", test_support::png_image(2, 1, 8, 3, s({0, 1}), 2, palette), 3, {255, 0, 0, 0, 0, 255}},
        {"a palette, its first colour transparent",
         test_support::png_image(2, 1, 8, 3, s({0, 1}), 2, palette + test_support::png_chunk("tRNS", s({0}))),
         3,
         {255, 255, 255, 0, 0, 255}},
        {"RGB with alpha",
         test_support::png_image(2, 1, 8, 6, s({0, 0, 0, 0, 0, 0, 0, 255}), 8),
         3,
         {255, 255, 255, 0, 0, 0}},
        {"grey with alpha", test_support::png_image(2, 1, 8, 4, s({0, 0, 0, 255}), 4), 1, {255, 0}},
    };
    const app::ImageLimits limits{16384, 16384, std::size_t{1} << 30};
    const test_support::TempFolder dir("png-kinds");
    const auto never = [](void*) { return false; };
    for (const auto& c : cases) {
        const app::PngImage image = app::read_png(dir.write("image.png", c.png), limits, never, nullptr);
        EXPECT_EQ(image.depth, c.depth) << c.name;
        EXPECT_EQ(image.pixels, c.pixels) << c.name;
    }
    const fs::path path = dir.write("image.png", cases[0].png);
    try {
        app::read_png(
            path, limits, [](void*) { return true; }, nullptr);
        ADD_FAILURE() << "a cancelled reading went on";
    } catch (const base::Failure& e) {
        EXPECT_EQ(e.kind(), base::FailureKind::stopped);
    }
    try {
        app::read_png(path, {1, 1, 100}, never, nullptr);
        ADD_FAILURE() << "an image past the limits was read";
    } catch (const base::Failure& e) {
        EXPECT_STREQ(e.what(), "a PNG image of 2 x 1 pixels; the printer takes images of up to 1 x 1 pixels and 0 MB");
    }
}

TEST(PrinterAppDocuments, TypesCommandsMessagesAndTheTestPage) {
    const auto type = [](const std::string& header) {
        const char* t =
            app::type_of_document(reinterpret_cast<const unsigned char*>(header.data()), header.size(), nullptr);
        return std::string(t != nullptr ? t : "");
    };
    EXPECT_EQ(type("P6\n2 2\n255\n"), "image/x-portable-pixmap");
    EXPECT_EQ(type("P3 2 2 255"), "image/x-portable-pixmap");
    EXPECT_EQ(type("P5\n"), "image/x-portable-graymap");
    EXPECT_EQ(type("P4#c\n"), "image/x-portable-bitmap");
    EXPECT_EQ(type("\033E\033*r1A"), "application/vnd.hp-PCL");
    EXPECT_EQ(type("\033%-12345X@PJL"), "application/vnd.hp-PCL");
    EXPECT_EQ(type("P7\n"), "");
    EXPECT_EQ(type("Hello"), "");
    EXPECT_EQ(type("P"), "");

    const std::vector<std::string> gs = app::ghostscript_command("a.pdf", 612, 792, 600, 600, false, 2, 3);
    const std::vector<std::string> expected = {"gs",
                                               "-q",
                                               "-dSAFER",
                                               "-dBATCH",
                                               "-dNOPAUSE",
                                               "-dNOINTERPOLATE",
                                               "-sDEVICE=ppmraw",
                                               "-r600x600",
                                               "-dDEVICEWIDTHPOINTS=612",
                                               "-dDEVICEHEIGHTPOINTS=792",
                                               "-dFIXEDMEDIA",
                                               "-dPDFFitPage",
                                               "-sstdout=%stderr",
                                               "-sOutputFile=%stdout",
                                               "-dFirstPage=2",
                                               "-dLastPage=3",
                                               "-f",
                                               "a.pdf"};
    EXPECT_EQ(gs, expected);
    EXPECT_EQ(app::ghostscript_command("a.pdf", 595, 842, 300, 300, true, 1, 0)[6], "-sDEVICE=pgmraw");

    const std::vector<std::uint8_t> message = pcl::panel_message("Load \"A4\"\n\xc3\xa9 now");
    EXPECT_EQ(std::string(message.begin(), message.end()),
              "\033%-12345X@PJL\r\n@PJL RDYMSG DISPLAY=\"Load A4 now\"\r\n\033%-12345X");

    const std::vector<std::uint8_t> page = app::test_page_image(120, 80);
    const std::string header = "P6\n120 80\n255\n";
    ASSERT_EQ(page.size(), header.size() + 120 * 80 * 3);
    std::set<unsigned> colours;
    for (std::size_t at = header.size(); at < page.size(); at += 3) {
        colours.insert(unsigned{page[at]} << 16 | unsigned{page[at + 1]} << 8 | page[at + 2]);
    }
    EXPECT_EQ(colours.size(), 8U);
    // The black bar apart from the frame, the white bar outlined: across
    // the middle, frame, white, outline, black, ..., white, outline, white,
    // frame.
    const auto pixel = [&](int x, int y) {
        const std::size_t at = header.size() + (static_cast<std::size_t>(y) * 120 + static_cast<std::size_t>(x)) * 3;
        return unsigned{page[at]} << 16 | unsigned{page[at + 1]} << 8 | page[at + 2];
    };
    std::vector<unsigned> runs;
    for (int x = 0; x < 120; ++x) {
        if (runs.empty() || runs.back() != pixel(x, 40)) runs.push_back(pixel(x, 40));
    }
    const std::vector<unsigned> ends = {0x000000, 0xffffff, 0x000000};
    ASSERT_GE(runs.size(), 6U);
    EXPECT_TRUE(std::equal(ends.begin(), ends.end(), runs.begin())) << "the frame, white, then the outlined black bar";
    EXPECT_TRUE(std::equal(ends.rbegin(), ends.rend(), runs.rbegin())) << "the white bar's outline, white, the frame";
    EXPECT_EQ(runs[runs.size() - 4], 0xffffffU) << "the white bar";
}

}  // namespace
