// The driver inside Debian's own CUPS: cupsfilter runs the real chain from
// a PNG image or a PDF made from text (imagetoraster, texttopdf, pdftopdf,
// the raster filter of the system) up to this driver's filter and the PPD
// of either printer. The job decodes to exactly the raster pages the same
// chain gives when it stops before the driver, and every queue option puts
// its command in the job.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/cups_filters.hpp"
#include "support/cups_raster.hpp"
#include "support/images.hpp"
#include "support/interpreter.hpp"
#include "support/png.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::RunResult;

const std::string kFilter = RASTERTOPCLRASTER_PATH;
const fs::path kPpds = PCLRASTER_PPD_DIR;
// The two models, by the names of their PPDs.
const std::string kPcl5c = "pclraster-pcl5c.ppd";
const std::string kPaintJetXl = "pclraster-paintjet-xl.ppd";

class Chain : public testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = test_support::CupsFilters::missing(); !why.empty()) GTEST_SKIP() << why;
        filters_ =
            std::make_unique<test_support::CupsFilters>(kFilter, kPpds, std::vector<std::string>{kPcl5c, kPaintJetXl});
    }

    RunResult cupsfilter(const std::vector<std::string>& args, const std::string& ppd = kPcl5c) {
        return filters_->cupsfilter(args, ppd);
    }

    std::string write(const std::string& name, const std::string& bytes) { return filters_->write(name, bytes); }

    // The job and the raster for one printer and its options, and their
    // comparison.
    void expect_job_decodes_to_raster(const std::string& input, const std::string& printer,
                                      std::vector<std::string> options, int pages) {
        options.insert(options.end(), {"-m", "application/vnd.cups-raster", input});
        const RunResult raster = cupsfilter(options, printer);
        ASSERT_EQ(raster.status, 0) << raster.err;
        options.resize(options.size() - 3);
        options.insert(options.end(), {"-e", "-m", "printer/pclraster", input});
        const RunResult job = cupsfilter(options, printer);
        ASSERT_EQ(job.status, 0) << job.err;
        EXPECT_EQ(job.err.find("ERROR"), std::string::npos) << job.err;
        test_support::RunOptions o;
        o.input = job.out;
        const RunResult decoded = test_support::run_program(test_support::pcldecode_path(), {}, o);
        ASSERT_EQ(decoded.status, 0) << decoded.err;
        const std::string expected = test_support::raster_as_ppm(raster.out);
        EXPECT_EQ(count_images(decoded.out), pages) << printer;
        EXPECT_EQ(count_images(expected), pages) << printer;
        EXPECT_TRUE(decoded.out == expected) << printer << ": the job's pages differ from the raster's";
        const bool pcl5c = job.out.rfind("\033%-12345X", 0) == 0;
        EXPECT_EQ(pcl5c, printer == kPcl5c) << printer;
    }

    static int count_images(const std::string& ppm) { return static_cast<int>(test_support::images_of(ppm).size()); }

    // The pages of a job cupsfilter makes with `args`, at 150 dpi; the job
    // into `job` where given.
    std::vector<std::string> pages_printed(std::vector<std::string> args, std::string* job_bytes = nullptr) {
        args.insert(args.end(), {"-o", "Resolution=150x150dpi", "-e", "-m", "printer/pclraster"});
        const RunResult job = cupsfilter(args);
        EXPECT_EQ(job.status, 0) << job.err;
        if (job_bytes != nullptr) *job_bytes = job.out;
        test_support::RunOptions o;
        o.input = job.out;
        return test_support::images_of(test_support::run_program(test_support::pcldecode_path(), {}, o).out);
    }

    std::unique_ptr<test_support::CupsFilters> filters_;
};

// Copies reach the paper, from a pipe as CUPS always feeds the driver, each
// page rasterised once: the PPD leaves the copies to the printer, so CUPS's
// filters send the pages once. Uncollated, the PCL 5c printer is told to
// print each page that many times; collated (unless the job says not), the
// filter sends the pages it kept again.
TEST_F(Chain, CopiesOfADocumentAndAnImage) {
    std::string text;
    for (int line = 1; line <= 80; ++line) text += "Line " + std::to_string(line) + " of two pages.\n";
    const RunResult pdf = cupsfilter({"-m", "application/pdf", write("two.txt", text)});
    ASSERT_EQ(pdf.status, 0) << pdf.err;
    const std::string document = write("two.pdf", pdf.out);
    const std::vector<std::string> once = pages_printed({document});
    ASSERT_EQ(once.size(), 2u);
    // Each page printed as the number of the page it is (-1: neither).
    const auto numbered = [&](const std::vector<std::string>& pages) {
        std::vector<int> numbers;
        for (const std::string& p : pages) numbers.push_back(p == once[0] ? 1 : p == once[1] ? 2 : -1);
        return numbers;
    };
    EXPECT_EQ(numbered(pages_printed({"-n", "3", document})), (std::vector<int>{1, 2, 1, 2, 1, 2}))
        << "copies are collated unless the job says not";
    std::string job;
    EXPECT_EQ(numbered(pages_printed({"-n", "3", "-o", "Collate=False", document}, &job)), (std::vector<int>{1, 2}));
    EXPECT_NE(job.find("\033&l3X"), std::string::npos) << "the printer is not told to print 3 copies";
    if (test_support::interpreter_found()) {
        EXPECT_EQ(test_support::pages_printed(job), 6);
    }
    // A text file, printed as it is.
    const std::string txt = write("two.txt", text);
    const std::vector<std::string> text_once = pages_printed({txt});
    ASSERT_EQ(text_once.size(), 2u);
    EXPECT_TRUE(
        pages_printed({"-n", "3", "-o", "Collate=True", txt}) ==
        (std::vector<std::string>{text_once[0], text_once[1], text_once[0], text_once[1], text_once[0], text_once[1]}))
        << "the copies of the text differ";
    const std::string png = write("dot.png", test_support::png_of(4, 3, std::vector<std::uint8_t>(36, 90)));
    const std::vector<std::string> image = pages_printed({png});
    ASSERT_EQ(image.size(), 1u);
    const std::vector<std::string> three = pages_printed({"-n", "3", "-o", "Collate=False", png}, &job);
    EXPECT_TRUE(three == std::vector<std::string>(1, image[0])) << "the image's page differs";
    EXPECT_NE(job.find("\033&l3X"), std::string::npos) << "the printer is not told to print 3 copies";
}

// Each queue option of each PPD, chosen with -o as lp takes it, reaches the
// job as its command; IPP's own names (print-quality, sides, media) too.
TEST_F(Chain, QueueOptionsReachTheJob) {
    const std::string png = write("dot.png", test_support::png_of(2, 2, std::vector<std::uint8_t>(12, 200)));
    struct Case {
        std::string ppd;
        std::vector<std::string> options;
        std::string command;    // found in the job
        std::string absent;     // not found in it (empty: no check)
        bool document = false;  // printed from a PDF rather than an image
    };
    std::string text;
    for (int line = 1; line <= 20; ++line) text += "Line " + std::to_string(line) + "\n";
    const RunResult made = cupsfilter({"-m", "application/pdf", write("short.txt", text)});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string pdf = write("short.pdf", made.out);
    const Case cases[] = {
        {kPcl5c, {}, "\033&l0S\033&l7H\033&l0M\033&l2A\033&l0O", "\033*o"},  // the defaults
        {kPcl5c, {}, "\033*t600r0J", ""},
        {kPcl5c, {}, "\033%-12345X@PJL SET RESOLUTION=600\r\n@PJL SET ECONOMODE=OFF\r\n@PJL ENTER", ""},
        {kPcl5c, {"Resolution=300x300dpi"}, "\033*t300r0J", ""},
        {kPcl5c, {"Resolution=150x150dpi"}, "\033*t150r0J", ""},
        // IPP's printer-resolution, as CUPS hands it to the filters.
        {kPcl5c, {"printer-resolution=300x300dpi"}, "\033*t300r0J", ""},
        {kPcl5c, {"printer-resolution=150x150dpi"}, "@PJL SET RESOLUTION=150\r\n", ""},
        // Draft: half the resolution, and the printer's economy mode; a
        // resolution named wins.
        {kPcl5c, {"cupsPrintQuality=Draft"}, "\033*o-1Q\033*t300r0J", ""},
        {kPcl5c, {"print-quality=3"}, "@PJL SET RESOLUTION=300\r\n@PJL SET ECONOMODE=ON\r\n", ""},
        {kPcl5c, {"print-quality=3", "printer-resolution=600x600dpi"}, "\033*o-1Q\033*t600r0J", ""},
        {kPcl5c, {"print-quality=3", "Resolution=300x300dpi"}, "\033*o-1Q\033*t300r0J", ""},
        {kPcl5c, {"print-quality=3", "Resolution=150x150dpi"}, "\033*o-1Q\033*t150r0J", ""},
        {kPcl5c, {"cupsPrintQuality=High"}, "\033*o1Q\033*t600r0J", ""},
        {kPcl5c, {"print-quality=5"}, "\033*o1Q", ""},
        {kPcl5c, {"RenderAlgorithm=ErrorDiffusion"}, "4J", ""},
        {kPcl5c, {"RenderAlgorithm=OrderedDither"}, "3J", ""},
        {kPcl5c, {"RenderAlgorithm=ClusterDither"}, "7J", ""},
        {kPcl5c, {"DarkImage=True"}, "1k0J", ""},
        {kPcl5c, {"InputSlot=Main"}, "\033&l1H", ""},
        {kPcl5c, {"InputSlot=Manual"}, "\033&l2H", ""},
        {kPcl5c, {"InputSlot=ByPassTray"}, "\033&l3H", ""},
        {kPcl5c, {"InputSlot=Bottom"}, "\033&l4H", ""},
        {kPcl5c, {"InputSlot=LargeCapacity"}, "\033&l5H", ""},
        {kPcl5c, {"InputSlot=Envelope"}, "\033&l6H", ""},
        {kPcl5c, {"MediaType=StationeryCotton"}, "\033&l1M", ""},
        {kPcl5c, {"MediaType=StationeryCoated"}, "\033&l2M", ""},
        {kPcl5c, {"MediaType=PhotographicGlossy"}, "\033&l3M", ""},
        {kPcl5c, {"MediaType=Transparency"}, "\033&l4M", ""},
        {kPcl5c, {"sides=two-sided-long-edge"}, "\033&l1S", ""},
        {kPcl5c, {"sides=two-sided-short-edge"}, "\033&l2S", ""},
        {kPcl5c, {"Duplex=DuplexNoTumble"}, "\033&l1S", ""},
        {kPcl5c, {"PageSize=A4"}, "\033&l26A", ""},
        {kPcl5c, {"media=Legal"}, "\033&l3A", ""},
        {kPcl5c, {"PageSize=Executive"}, "\033&l1A", ""},
        {kPcl5c, {"PageSize=Tabloid"}, "\033&l6A", ""},
        {kPcl5c, {"PageSize=A3"}, "\033&l27A", ""},
        {kPcl5c, {"PageSize=A5"}, "\033&l25A", ""},
        {kPcl5c, {"PageSize=A6"}, "\033&l24A", ""},
        {kPcl5c, {"PageSize=B4"}, "\033&l46A", ""},
        {kPcl5c, {"PageSize=B5"}, "\033&l45A", ""},
        {kPcl5c, {"PageSize=EnvISOB5"}, "\033&l100A", ""},
        {kPcl5c, {"PageSize=Postcard"}, "\033&l71A", ""},
        {kPcl5c, {"PageSize=DoublePostcardRotated"}, "\033&l72A", ""},
        {kPcl5c, {"PageSize=EnvMonarch"}, "\033&l80A", ""},
        {kPcl5c, {"PageSize=Env10"}, "\033&l81A", ""},
        {kPcl5c, {"PageSize=EnvDL"}, "\033&l90A", ""},
        {kPcl5c, {"PageSize=EnvC5"}, "\033&l91A", ""},
        // Sizes without a code of their own, and custom sizes, go as a custom
        // sheet, their size in decipoints (a document's page: CUPS makes an
        // image's custom page square).
        {kPcl5c, {"PageSize=3x5"}, "\033&f2160I\033&f3600J\033&l101A", "", true},
        {kPcl5c, {"PageSize=4x6"}, "\033&f2880I\033&f4320J\033&l101A", "", true},
        {kPcl5c, {"media=na_5x7_5x7in"}, "\033&f3600I\033&f5040J\033&l101A", "", true},
        {kPcl5c, {"PageSize=5x8"}, "\033&f3600I\033&f5760J\033&l101A", "", true},
        {kPcl5c, {"PageSize=Custom.400x600"}, "\033&f4000I\033&f6000J\033&l101A", "", true},
        {kPcl5c, {"media=Custom.5x7in"}, "\033&f3600I\033&f5040J\033&l101A", "", true},
        {kPaintJetXl, {}, "\033*t180r0J", "\033&l"},
        {kPaintJetXl, {}, "", "@PJL"},  // no wrapper
        {kPaintJetXl, {"DarkImage=True", "RenderAlgorithm=ErrorDiffusion"}, "180r1k4J", ""},
        {kPaintJetXl, {"cupsPrintQuality=High"}, "\033*o1Q", ""},
        {kPaintJetXl, {"cupsPrintQuality=Draft"}, "\033*t180r0J", "\033*o"},  // its draft is its normal
        {kPaintJetXl, {"PageSize=A3"}, "\033*t180r0J", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args;
        std::string label = c.ppd;
        for (const std::string& o : c.options) {
            args.insert(args.end(), {"-o", o});
            label += " " + o;
        }
        args.insert(args.end(), {"-e", "-m", "printer/pclraster", c.document ? pdf : png});
        const RunResult job = cupsfilter(args, c.ppd);
        ASSERT_EQ(job.status, 0) << label << ": " << job.err;
        if (!c.command.empty()) {
            EXPECT_NE(job.out.find(c.command), std::string::npos) << label;
        }
        if (!c.absent.empty()) {
            EXPECT_EQ(job.out.find(c.absent), std::string::npos) << label;
        }
    }
}

// An image CUPS places (a size from ppi, a position on the page) prints
// where CUPS put it, within a pixel, at each resolution of the PCL 5c
// printer, on two sheets whose logical pages differ: where the frame is in
// CUPS's own raster, that raster's corner at its imaging bounding box.
TEST_F(Chain, ImagesPrintWhereCupsPlacesThem) {
    if (!test_support::interpreter_found()) GTEST_SKIP() << test_support::kNoInterpreter;
    // A black frame, 100 x 50 pixels: 1 x 0.5 inch at 100 ppi.
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 100; ++x) rgb.insert(rgb.end(), 3, x < 2 || x >= 98 || y < 2 || y >= 48 ? 0 : 255);
    }
    const std::string png = write("frame.png", test_support::png_of(100, 50, rgb));
    const std::pair<const char*, const char*> cases[] = {
        {"Letter", "bottom-right"}, {"Letter", "top-left"}, {"A4", "bottom-right"}, {"A4", "center"}};
    for (const auto& [media, position] : cases) {
        for (const int dpi : {150, 300, 600}) {
            const std::string label = std::string(media) + " " + position + " at " + std::to_string(dpi) + " dpi";
            const std::vector<std::string> options = {
                "-o", "Resolution=" + std::to_string(dpi) + "x" + std::to_string(dpi) + "dpi",
                "-o", std::string("media=") + media,
                "-o", "ppi=100",
                "-o", std::string("position=") + position};
            std::vector<std::string> args = options;
            args.insert(args.end(), {"-m", "application/vnd.cups-raster", png});
            const RunResult raster = cupsfilter(args);
            ASSERT_EQ(raster.status, 0) << raster.err;
            const cups_page_header2_t h = test_support::raster_headers(raster.out).at(0);
            // The frame's corner in the raster.
            const std::string ppm = test_support::raster_as_ppm(raster.out);
            const std::size_t pixels = ppm.size() - 3 * std::size_t{h.cupsWidth} * h.cupsHeight;
            std::size_t first_dark = pixels;
            while (first_dark < ppm.size() && static_cast<unsigned char>(ppm[first_dark]) > 128) first_dark += 3;
            ASSERT_LT(first_dark, ppm.size()) << label << ": no frame in CUPS's raster";
            const std::size_t at = (first_dark - pixels) / 3;
            const double px = dpi / 72.0;  // pixels a point
            const double left = h.ImagingBoundingBox[0] * px + static_cast<double>(at % h.cupsWidth);
            const double top = (h.PageSize[1] - h.ImagingBoundingBox[3]) * px + static_cast<double>(at / h.cupsWidth);

            args = options;
            args.insert(args.end(), {"-e", "-m", "printer/pclraster", png});
            const RunResult job = cupsfilter(args);
            ASSERT_EQ(job.status, 0) << job.err;
            // Printed as a printer does, on an engine of 300 or 600 dpi (the
            // ISO sheets' logical page starts 71/300 inch in, half a pixel
            // at 150 dpi); measured in the page's own pixels.
            const int engine = std::max(dpi, 300);
            const double scale = static_cast<double>(dpi) / engine;
            const test_support::Sheet printed = test_support::print_at(job.out, engine);
            EXPECT_NEAR(printed.cols * scale, h.PageSize[0] * px, 0.03 * dpi) << label;  // the sheet selected
            EXPECT_NEAR(printed.left * scale, left, 1.0) << label;
            EXPECT_NEAR(printed.top * scale, top, 1.0) << label;
            EXPECT_NEAR((printed.right + 1 - printed.left) * scale, dpi, 1.0) << label;
            EXPECT_NEAR((printed.bottom + 1 - printed.top) * scale, dpi / 2.0, 1.0) << label;
        }
    }
}

TEST_F(Chain, MultiPagePdfMadeFromText) {
    std::string text;
    for (int line = 1; line <= 150; ++line)
        text += "Line " + std::to_string(line) + " of a text printed through CUPS.\n";
    const std::string txt = write("report.txt", text);
    const RunResult pdf = cupsfilter({"-m", "application/pdf", txt});
    ASSERT_EQ(pdf.status, 0) << pdf.err;
    ASSERT_EQ(pdf.out.rfind("%PDF", 0), 0u);
    const std::string file = write("report.pdf", pdf.out);
    expect_job_decodes_to_raster(file, kPcl5c, {"-o", "Resolution=150x150dpi"}, 3);
    expect_job_decodes_to_raster(file, kPaintJetXl, {}, 3);
    // At 600 dpi, the first page.
    expect_job_decodes_to_raster(file, kPcl5c, {"-o", "page-ranges=1"}, 1);
}

}  // namespace
