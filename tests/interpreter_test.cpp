// Jobs printed on a PCL 5c interpreter (GhostPCL's gpcl6), as a printer
// would print them onto the sheet: an image under -resolution prints at
// its size at that resolution. Skipped where no interpreter is found.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/images.hpp"
#include "support/process.hpp"

namespace {

using test_support::RunOptions;
using test_support::RunResult;

const std::string kInterpreter = PCL_INTERPRETER_PATH;

// A page printed at 300 dpi: its size and the box around its dark pixels.
struct Sheet {
    int cols = 0, rows = 0;
    int left = -1, top = -1, right = -1, bottom = -1;
};

Sheet print_at_300_dpi(const std::string& job) {
    char dir[] = "/tmp/pclraster-print-XXXXXX";
    const std::string root = ::mkdtemp(dir);
    std::ofstream(root + "/job.pcl", std::ios::binary) << job;
    const RunResult r = test_support::run_program(kInterpreter, {"-dNOPAUSE", "-dBATCH", "-sDEVICE=ppmraw", "-r300",
                                                                 "-o", root + "/page.ppm", root + "/job.pcl"});
    std::ifstream in(root + "/page.ppm", std::ios::binary);
    const std::string ppm{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove((root + "/job.pcl").c_str());
    std::remove((root + "/page.ppm").c_str());
    ::rmdir(root.c_str());
    Sheet s;
    if (r.status != 0) return s;
    // "P6", width, height, maxval, with comment lines between.
    std::size_t at = 2;
    int numbers[3] = {};
    for (int& n : numbers) {
        for (;;) {
            while (at < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
            if (at < ppm.size() && ppm[at] == '#') {
                at = ppm.find('\n', at);
                continue;
            }
            break;
        }
        n = std::atoi(ppm.c_str() + at);
        while (at < ppm.size() && std::isdigit(static_cast<unsigned char>(ppm[at]))) ++at;
    }
    ++at;
    s.cols = numbers[0];
    s.rows = numbers[1];
    for (int y = 0; y < s.rows; ++y) {
        for (int x = 0; x < s.cols; ++x) {
            const auto* px = reinterpret_cast<const unsigned char*>(ppm.data() + at + 3 * (y * s.cols + x));
            if (px[0] + px[1] + px[2] > 3 * 128) continue;
            if (s.left < 0 || x < s.left) s.left = x;
            if (x > s.right) s.right = x;
            if (s.top < 0) s.top = y;
            s.bottom = y;
        }
    }
    return s;
}

TEST(Interpreter, ImagesPrintAtTheirResolution) {
    if (::access(kInterpreter.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "no PCL interpreter at " << kInterpreter << " (GhostPCL's gpcl6; give one to CMake as "
                     << "PCLRASTER_PCL_INTERPRETER)";
    }
    // A black frame two pixels wide on white, 120 x 90 pixels.
    test_support::Image frame{120, 90, 255, {}};
    for (int y = 0; y < 90; ++y) {
        for (int x = 0; x < 120; ++x) {
            const bool edge = x < 2 || x >= 118 || y < 2 || y >= 88;
            frame.pixels.push_back(edge ? test_support::Pixel{0, 0, 0} : test_support::Pixel{255, 255, 255});
        }
    }
    for (int dpi : {75, 150, 180, 250, 300, 600, 1200}) {
        RunOptions o;
        o.input = test_support::raw_ppm(frame);
        const RunResult job = test_support::run_program(test_support::pclraster_path(),
                                                        {"-pcl5c", "-resolution", std::to_string(dpi)}, o);
        ASSERT_EQ(job.status, 0) << job.err;
        const Sheet sheet = print_at_300_dpi(job.out);
        ASSERT_GT(sheet.cols, 0) << dpi << " dpi: the interpreter printed nothing";
        const double width = 120.0 * 300 / dpi, height = 90.0 * 300 / dpi;
        EXPECT_NEAR(sheet.right - sheet.left + 1, width, 1.0) << dpi << " dpi";
        EXPECT_NEAR(sheet.bottom - sheet.top + 1, height, 1.0) << dpi << " dpi";
    }
}

}  // namespace
