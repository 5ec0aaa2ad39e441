// Jobs printed on a PCL 5c interpreter (GhostPCL's gpcl6), as a printer
// would print them onto the sheet: an image under -resolution prints at
// its size at that resolution, and every way of sending rows prints the
// image's pixels. Skipped where no interpreter is found.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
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

// Every way a PCL 5c page sends its rows (Y offsets over blank rows,
// delta rows, PackBits, raw, repeated rows) prints the image's pixels, with
// a palette whose index 0 (what blank rows are made of) is red, not white.
TEST(Interpreter, EveryRowMethodPrintsThePixels) {
    if (!test_support::interpreter_found()) GTEST_SKIP() << test_support::kNoInterpreter;
    const test_support::Pixel colours[] = {{255, 0, 0}, {255, 255, 255}, {0, 0, 0}, {0, 0, 255}};
    constexpr int kCols = 64, kRows = 48;
    test_support::Image image{kCols, kRows, 255, {}};
    std::srand(5);
    std::vector<int> row(kCols, 0);
    for (int y = 0; y < kRows; ++y) {
        if (y < 4 || (y >= 30 && y < 36) || y == kRows - 1) {
            std::fill(row.begin(), row.end(), 0);  // blank: a Y offset
        } else if (y < 12) {
            for (int& c : row) c = std::rand() % 4;  // noise: raw
        } else if (y < 20) {
            row[static_cast<std::size_t>(std::rand() % kCols)] = std::rand() % 4;  // one pixel changed: delta row
        } else if (y < 26) {
            for (int x = 0; x < kCols; ++x) row[static_cast<std::size_t>(x)] = x / 16 % 4;  // runs: PackBits
        }                                                                                   // else the row before again
        row.front() = row.back() = 0;  // a red border: the image's own box
        for (int c : row) image.pixels.push_back(colours[c]);
    }
    RunOptions o;
    o.input = test_support::raw_ppm(image);
    const RunResult job =
        test_support::run_program(test_support::pclraster_path(), {"-pcl5c", "-resolution", "300"}, o);
    ASSERT_EQ(job.status, 0) << job.err;
    for (const char* command : {"Y", "3m", "2m"}) {
        EXPECT_NE(job.out.find(command), std::string::npos) << "the job does not use " << command;
    }
    std::string printed;
    const test_support::Sheet sheet = test_support::print_at(job.out, 300, &printed);
    ASSERT_GT(sheet.cols, 0) << "the interpreter printed nothing";
    // The image's box on the sheet: its pixels not white, at 300 dpi one a
    // pixel.
    const std::size_t start =
        printed.size() - 3 * static_cast<std::size_t>(sheet.cols) * static_cast<std::size_t>(sheet.rows);
    int left = sheet.cols, top = sheet.rows;
    for (int y = 0; y < sheet.rows && top == sheet.rows; ++y) {
        for (int x = 0; x < sheet.cols; ++x) {
            const auto* px = reinterpret_cast<const unsigned char*>(printed.data() + start + 3 * (y * sheet.cols + x));
            if (px[0] + px[1] + px[2] < 3 * 250) {
                top = y;
                left = x;
                break;
            }
        }
    }
    ASSERT_LT(top, sheet.rows);
    int wrong = 0;
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kCols; ++x) {
            const auto* px = reinterpret_cast<const unsigned char*>(printed.data() + start +
                                                                    3 * ((top + y) * sheet.cols + left + x));
            const test_support::Pixel& want = image.pixels[static_cast<std::size_t>(y * kCols + x)];
            if (std::abs(px[0] - static_cast<int>(want.r)) > 8 || std::abs(px[1] - static_cast<int>(want.g)) > 8 ||
                std::abs(px[2] - static_cast<int>(want.b)) > 8) {
                ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels printed in another colour";
}

// A page stopped part way (pclraster sent SIGTERM while it writes a
// photograph's rows) prints white where its rows were not sent: the
// printer fills the rest of a declared height with zeros, which in direct
// colour is black, so the page sends the rest blank.
TEST(Interpreter, AStoppedPagePrintsNothingWhereItsRowsWereNotSent) {
    if (!test_support::interpreter_found()) GTEST_SKIP() << test_support::kNoInterpreter;
    // 900 x 600 pixels of gradients and noise, never black: direct colour.
    test_support::Image photo{900, 600, 255, {}};
    std::srand(28);
    for (unsigned y = 0; y < 600; ++y) {
        for (unsigned x = 0; x < 900; ++x) {
            photo.pixels.push_back({40 + x * 200 / 900 + static_cast<unsigned>(std::rand() % 16),
                                    40 + y * 200 / 600 + static_cast<unsigned>(std::rand() % 16),
                                    120 + static_cast<unsigned>(std::rand() % 100)});
        }
    }
    test_support::SignalRun run;
    run.input = test_support::raw_ppm(photo);
    run.close_input = true;
    run.output_first = 200000;  // a few of its rows
    const RunResult job =
        test_support::run_with_signal(test_support::pclraster_path(), {"-pcl5c", "-resolution", "300"}, run);
    ASSERT_EQ(job.status, 128 + SIGTERM) << job.err;
    std::string printed;
    const test_support::Sheet sheet = test_support::print_at(job.out, 300, &printed);
    ASSERT_GT(sheet.cols, 0) << "the interpreter printed nothing";
    const std::size_t start =
        printed.size() - 3 * static_cast<std::size_t>(sheet.cols) * static_cast<std::size_t>(sheet.rows);
    long dark = 0, coloured = 0;
    for (std::size_t i = start; i + 3 <= printed.size(); i += 3) {
        const auto* px = reinterpret_cast<const unsigned char*>(printed.data() + i);
        if (px[0] + px[1] + px[2] < 3 * 30) ++dark;
        if (px[0] + px[1] + px[2] < 3 * 250) ++coloured;
    }
    EXPECT_GT(coloured, 900) << "none of the photograph's rows printed";
    EXPECT_LT(coloured, 900L * 600) << "all of the photograph's rows printed: the stop came too late";
    EXPECT_EQ(dark, 0) << "the rows not sent printed dark";
}

}  // namespace
