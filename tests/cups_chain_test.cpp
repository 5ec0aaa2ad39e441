// The driver inside Debian's own CUPS: cupsfilter runs the real chain from
// a PNG image or a PDF made from text (imagetoraster, texttopdf, pdftopdf,
// the raster filter of the system) up to this driver's filter and PPD. The
// job decodes to exactly the raster pages the same chain gives when it
// stops before the driver, for both printers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/cups_raster.hpp"
#include "support/png.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::RunResult;

const std::string kFilter = RASTERTOPCLRASTER_PATH;
const std::string kPpd = PCLRASTER_PPD_PATH;
const fs::path kSystemFilters = "/usr/lib/cups/filter";

// A folder of CUPS's filters with the driver's beside them, and the
// cups-files.conf that points cupsfilter at it.
class Chain : public testing::Test {
protected:
    void SetUp() override {
        if (::access("/usr/sbin/cupsfilter", X_OK) != 0 || !fs::exists(kSystemFilters / "imagetoraster") ||
            !fs::exists(kSystemFilters / "texttopdf")) {
            GTEST_SKIP() << "needs cupsfilter and cups-filters (Debian packages cups, cups-filters)";
        }
        // A folder anyone may read: run as root, cupsfilter runs the filters
        // as the user lp, who may not reach the build (a checkout in a
        // private home directory), so the driver's filter is copied here.
        // Where the package is installed, the system has a filter of the
        // same name: the build's takes its place.
        char dir[] = "/tmp/pclraster-cups-XXXXXX";
        root_ = ::mkdtemp(dir);
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        fs::create_directories(root_ / "lib/filter");
        for (const auto& entry : fs::directory_iterator(kSystemFilters)) {
            if (entry.path().filename() == "rastertopclraster") continue;
            fs::create_symlink(entry.path(), root_ / "lib/filter" / entry.path().filename());
        }
        fs::copy_file(kFilter, root_ / "lib/filter/rastertopclraster");
        fs::copy_file(kPpd, root_ / "pclraster.ppd");
        std::ofstream(root_ / "cups-files.conf")
            << "ServerBin " << (root_ / "lib").string() << "\nDataDir /usr/share/cups\n";
    }
    void TearDown() override {
        if (!root_.empty()) fs::remove_all(root_);
    }

    RunResult cupsfilter(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"-c", (root_ / "cups-files.conf").string(), "-p",
                                        (root_ / "pclraster.ppd").string()};
        all.insert(all.end(), args.begin(), args.end());
        return test_support::run_program("/usr/sbin/cupsfilter", all);
    }

    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path path = root_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // The job and the raster for one printer choice, and their comparison.
    void expect_job_decodes_to_raster(const std::string& input, const std::string& printer, int pages) {
        const RunResult raster =
            cupsfilter({"-o", "PrinterKind=" + printer, "-m", "application/vnd.cups-raster", input});
        ASSERT_EQ(raster.status, 0) << raster.err;
        const RunResult job = cupsfilter({"-o", "PrinterKind=" + printer, "-e", "-m", "printer/pclraster", input});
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
        EXPECT_EQ(pcl5c, printer == "PCL5c") << printer;
    }

    static int count_images(const std::string& ppm) {
        int n = 0;
        for (std::size_t at = 0; at + 3 <= ppm.size();) {
            if (ppm.compare(at, 3, "P6\n") != 0) return -1;
            std::size_t end = at + 3;
            unsigned long width = std::strtoul(ppm.c_str() + end, nullptr, 10);
            end = ppm.find(' ', end) + 1;
            unsigned long height = std::strtoul(ppm.c_str() + end, nullptr, 10);
            end = ppm.find('\n', ppm.find('\n', end) + 1) + 1;
            at = end + 3 * width * height;
            ++n;
        }
        return n;
    }

    // Each image of a stream of raw PPMs.
    static std::vector<std::string> images_of(const std::string& ppm) {
        std::vector<std::string> images;
        for (std::size_t at = 0; at + 3 <= ppm.size();) {
            std::size_t end = at + 3;
            const unsigned long width = std::strtoul(ppm.c_str() + end, nullptr, 10);
            end = ppm.find(' ', end) + 1;
            const unsigned long height = std::strtoul(ppm.c_str() + end, nullptr, 10);
            end = ppm.find('\n', ppm.find('\n', end) + 1) + 1 + 3 * width * height;
            images.push_back(ppm.substr(at, end - at));
            at = end;
        }
        return images;
    }

    // The pages of a job cupsfilter makes with `args`.
    std::vector<std::string> pages_printed(std::vector<std::string> args) {
        args.insert(args.end(), {"-e", "-m", "printer/pclraster"});
        const RunResult job = cupsfilter(args);
        EXPECT_EQ(job.status, 0) << job.err;
        test_support::RunOptions o;
        o.input = job.out;
        return images_of(test_support::run_program(test_support::pcldecode_path(), {}, o).out);
    }

    fs::path root_;
};

// Copies reach the paper, from a pipe as CUPS always feeds the driver:
// CUPS's own filters make them (the PPD asks for manual copies), collated
// when the job asks.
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
    EXPECT_EQ(numbered(pages_printed({"-n", "3", "-o", "Collate=True", document})),
              (std::vector<int>{1, 2, 1, 2, 1, 2}));
    EXPECT_EQ(numbered(pages_printed({"-n", "3", document})), (std::vector<int>{1, 1, 1, 2, 2, 2}));
    const std::string png = write("dot.png", test_support::png_of(4, 3, std::vector<std::uint8_t>(36, 90)));
    const std::vector<std::string> image = pages_printed({png});
    ASSERT_EQ(image.size(), 1u);
    const std::vector<std::string> three = pages_printed({"-n", "3", png});
    EXPECT_EQ(three.size(), 3u);
    EXPECT_TRUE(three == std::vector<std::string>(3, image[0])) << "the copies differ from the image";
}

// Each queue option of the PPD, chosen with -o, reaches the job.
TEST_F(Chain, QueueOptionsReachTheJob) {
    const std::string png = write("dot.png", test_support::png_of(2, 2, std::vector<std::uint8_t>(12, 200)));
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "0J"},
        {{"PrintQuality=Presentation"}, "\033*o1Q"},
        {{"RenderAlgorithm=ErrorDiffusion"}, "4J"},
        {{"RenderAlgorithm=OrderedDither"}, "3J"},
        {{"RenderAlgorithm=ClusterDither"}, "7J"},
        {{"DarkImage=True"}, "1k0J"},
        {{"PrinterKind=PaintJetXL", "DarkImage=True", "RenderAlgorithm=ErrorDiffusion"}, "180r1k4J"},
    };
    for (const auto& [options, command] : cases) {
        std::vector<std::string> args;
        for (const std::string& o : options) args.insert(args.end(), {"-o", o});
        args.insert(args.end(), {"-e", "-m", "printer/pclraster", png});
        const RunResult job = cupsfilter(args);
        ASSERT_EQ(job.status, 0) << job.err;
        EXPECT_NE(job.out.find(command), std::string::npos) << command;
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
    for (const char* printer : {"PCL5c", "PaintJetXL"}) expect_job_decodes_to_raster(file, printer, 3);
}

}  // namespace
