// Printing through the printer application: every kind of document, read back
// with pcldecode and set beside what the CUPS filter or pclraster makes of it;
// copies, sides, holds, resolutions; the log's numbers.
#include <gtest/gtest.h>

#include "support/app_fixture.hpp"

namespace {

using namespace app_test;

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

// A grey PNG printed without asking a resolution: laid out at the
// printer's default, its lines of grey, it completes.
TEST_F(PrinterApp, AGreyImageAtTheDefaultResolutionCompletes) {
    std::string grey(std::size_t{300} * 200, '\0');
    for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<char>(i % 251);
    const std::string png = test_support::png_image(300, 200, 8, 0, grey, 300);
    const std::string job = print(kPcl5c, file("grey.png", png), "grey");
    EXPECT_EQ(test_support::images_of(decode(job)).size(), 1U);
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

    // A job of 3 pages in 2 copies made 6 impressions, collated or not; the
    // document's impressions are its 3 pages (as Ghostscript counted them).
    const std::string impressions =
        test_support::ipp_test("Collated", "Get-Job-Attributes",
                               "\tATTR integer job-id 1\n\tSTATUS successful-ok\n"
                               "\tEXPECT job-impressions-completed WITH-VALUE 6\n\tEXPECT job-impressions WITH-VALUE 3") +
        test_support::ipp_test("Uncollated", "Get-Job-Attributes",
                               "\tATTR integer job-id 2\n\tSTATUS successful-ok\n"
                               "\tEXPECT job-impressions-completed WITH-VALUE 6\n\tEXPECT job-impressions WITH-VALUE 3");
    const RunResult counted = test_support::ipptool(*server_, impressions, {"-t"}, server_->printer_uri(kPcl5c));
    EXPECT_EQ(counted.status, 0) << counted.out;
    // Where each job was, in its log: which page of how many, of which copy.
    const std::string log = server_->log();
    for (const char* said : {"Printing page 3 of 3, copy 1 of 2.", "Printing copy 2 of 2.", "Printing page 3 of 3."}) {
        EXPECT_NE(log.find(said), std::string::npos) << said;
    }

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

}  // namespace
