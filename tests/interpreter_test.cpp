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
#include "support/interpreter.hpp"
#include "support/process.hpp"

namespace {

using test_support::RunOptions;
using test_support::RunResult;

TEST(Interpreter, ImagesPrintAtTheirResolution) {
    if (!test_support::interpreter_found()) GTEST_SKIP() << test_support::kNoInterpreter;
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
        const test_support::Sheet sheet = test_support::print_at_300_dpi(job.out);
        ASSERT_GT(sheet.cols, 0) << dpi << " dpi: the interpreter printed nothing";
        const double width = 120.0 * 300 / dpi, height = 90.0 * 300 / dpi;
        EXPECT_NEAR(sheet.right - sheet.left + 1, width, 1.0) << dpi << " dpi";
        EXPECT_NEAR(sheet.bottom - sheet.top + 1, height, 1.0) << dpi << " dpi";
    }
}

}  // namespace
