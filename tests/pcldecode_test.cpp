// pcldecode: jobs back into images. The round trip through both programs is
// the strongest check of packing and compression: any wrong bit shows as a
// wrong pixel.
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/wait.h>
#include <fcntl.h>
#ifdef PCLDECODE_PNG
#include <png.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/images.hpp"
#include "support/interpreter.hpp"
#include "support/process.hpp"
#include "support/refusal.hpp"
#include "support/temp_folder.hpp"

namespace {

using test_support::esc;
using test_support::hex;
using test_support::Image;
using test_support::Pixel;
using test_support::RunOptions;
using test_support::RunResult;

RunResult decode(const std::vector<std::string>& args, const std::string& job) {
    RunOptions options;
    options.input = job;
    return test_support::run_program(test_support::pcldecode_path(), args, options);
}

RunResult convert(const std::vector<std::string>& args, const std::string& image) {
    RunOptions options;
    options.input = image;
    return test_support::run_program(test_support::pclraster_path(), args, options);
}

// An image of `colours` distinct colours at maxval, in runs or noise.
Image random_image(std::mt19937& rng, int cols, int rows, unsigned maxval, int colours, bool runs) {
    std::vector<Pixel> palette;
    std::uniform_int_distribution<unsigned> sample(0, maxval);
    const long possible = static_cast<long>(maxval + 1) * (maxval + 1) * (maxval + 1);
    colours = static_cast<int>(std::min<long>(colours, possible));
    while (static_cast<int>(palette.size()) < colours) {
        const Pixel p{sample(rng), sample(rng), sample(rng)};
        if (std::find(palette.begin(), palette.end(), p) == palette.end()) palette.push_back(p);
    }
    Image image{cols, rows, maxval, {}};
    std::uniform_int_distribution<std::size_t> pick(0, palette.size() - 1);
    std::uniform_int_distribution<int> run_length(1, 300);
    while (image.pixels.size() < static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows)) {
        const Pixel p = palette[pick(rng)];
        const int n = runs ? run_length(rng) : 1;
        for (int i = 0; i < n; ++i) image.pixels.push_back(p);
    }
    image.pixels.resize(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
    // Every colour at least once, so the count is exact.
    for (std::size_t i = 0; i < palette.size() && i < image.pixels.size(); ++i) image.pixels[i] = palette[i];
    return image;
}

// The pixel encoding a job's image configuration declares.
std::string encoding_of(const std::string& job) {
    const std::size_t at = job.find("\033*v18W");
    const std::size_t data = at + 6;  // after "ESC*v18W"
    if (at == std::string::npos || data + 6 > job.size()) return "no configuration";
    const auto byte = [&](std::size_t i) { return std::to_string(static_cast<unsigned char>(job[data + i])); };
    return job[data + 1] == 1 ? "palette " + byte(2) + " bits" : "direct " + byte(3) + "-" + byte(4) + "-" + byte(5);
}

std::vector<std::string> random_options(std::mt19937& rng) {
    const std::vector<std::vector<std::string>> choices = {
        {},
        {"-nopack"},
        {"-xsize", "3in"},
        {"-xscale", "1.5", "-yscale", "2"},
        {"-gamma", "1.8", "-dark"},
        {"-diffuse"},
        {"-cluster", "-presentation"},
        {"-xshift", "1cm", "-yshift", "30"},
        {"-nopack", "-dither"},
    };
    std::vector<std::string> args;
    for (int k = 0; k < 2; ++k) {
        const auto& c = choices[rng() % choices.size()];
        if (std::find(args.begin(), args.end(), "-nopack") != args.end() && c == choices[1]) continue;
        args.insert(args.end(), c.begin(), c.end());
    }
    // Two render options, or a size and a scale, would be refused.
    int render = 0;
    for (const auto& a : args) render += a == "-diffuse" || a == "-dither" || a == "-cluster";
    const bool sizes = std::find(args.begin(), args.end(), "-xsize") != args.end() &&
                       std::find(args.begin(), args.end(), "-xscale") != args.end();
    return render > 1 || sizes ? std::vector<std::string>{"-nopack"} : args;
}

TEST(RoundTrip, RandomImagesComeBackExactly) {
    std::mt19937 rng(1215);
    // Colour counts for 1-, 2-, 4- and 8-bit indices, and direct colour; at
    // every maxval one palette image and one with as many colours as fit
    // (direct colour from maxval 6 on), widths up to the limit of 2048.
    const int colour_counts[] = {1, 2, 3, 4, 9, 15, 16, 100, 255};
    const int direct_counts[] = {256, 257, 511, 700, 1023, 1024};
    // The encodings the jobs used: "palette N bits" or "direct R-G-B".
    std::set<std::string> encodings;
    for (unsigned maxval = 1; maxval <= 255; ++maxval) {
        for (int colours : {colour_counts[maxval % 9], direct_counts[maxval % 6]}) {
            const int cols = 1 + static_cast<int>(rng() % (rng() % 4 == 0 ? 2048 : 300));
            const int rows = 1 + static_cast<int>(rng() % 6) + (colours > 255 ? 4 : 0);
            const bool runs = rng() % 2 == 0;
            const Image image = random_image(rng, cols, rows, maxval, std::min(colours, cols * rows), runs);
            const std::vector<std::string> args = random_options(rng);
            const RunResult job = convert(args, test_support::raw_ppm(image));
            ASSERT_EQ(job.status, 0) << job.err;
            const RunResult back = decode({}, job.out);
            ASSERT_EQ(back.status, 0) << back.err;
            ASSERT_EQ(back.out, test_support::raw_ppm(image))
                << "maxval " << maxval << ", " << colours << " colours, " << cols << " x " << rows
                << (runs ? " in runs" : " noisy") << ", options " << (args.empty() ? "" : args[0]);
            encodings.insert(encoding_of(job.out));
        }
    }
    EXPECT_EQ(encodings, (std::set<std::string>{"palette 1 bits", "palette 2 bits", "palette 4 bits", "palette 8 bits",
                                                "direct 10-3-3", "direct 8-4-4", "direct 6-5-5", "direct 12-6-6",
                                                "direct 10-7-7", "direct 8-8-8"}));
}

TEST(RoundTrip, LargestImage) {
    std::mt19937 rng(99);
    const Image image = random_image(rng, 2048, 32767 / 64, 255, 1024, true);  // direct 8-8-8
    const RunResult job = convert({}, test_support::raw_ppm(image));
    ASSERT_EQ(job.status, 0);
    EXPECT_EQ(decode({}, job.out).out, test_support::raw_ppm(image));
    // From a pipe, whose length is not known before its end, in pieces
    // that do not fill the room the job is read into.
    test_support::RunOptions piped;
    piped.input = job.out;
    piped.pipe_chunk = 100000;
    const RunResult from_pipe = test_support::run_program(test_support::pcldecode_path(), {}, piped);
    EXPECT_EQ(from_pipe.status, 0) << from_pipe.err;
    EXPECT_TRUE(from_pipe.out == test_support::raw_ppm(image)) << "the job from a pipe decodes to other images";
}

// The image as the profile for PCL 5c printers sends it: every sample
// scaled to 0-255.
Image scaled_to_255(const Image& image) {
    Image out{image.cols, image.rows, 255, {}};
    const auto scale = [&](unsigned s) { return (s * 255 + image.maxval / 2) / image.maxval; };
    for (const Pixel& p : image.pixels) out.pixels.push_back({scale(p.r), scale(p.g), scale(p.b)});
    return out;
}

TEST(RoundTrip, ProfileJobsComeBackScaled) {
    std::mt19937 rng(5);
    const int colour_counts[] = {1, 2, 5, 16, 200, 255, 256, 1000, 1024};
    for (unsigned maxval = 1; maxval <= 255; ++maxval) {
        const int colours = colour_counts[maxval % 9];
        const int cols = 1 + static_cast<int>(rng() % 200);
        const int rows = 1 + static_cast<int>(rng() % 4) + (colours > 255 ? 5 : 0);
        const Image image = random_image(rng, cols, rows, maxval, std::min(colours, cols * rows), rng() % 2 == 0);
        std::vector<std::string> args = random_options(rng);
        args.push_back("-pcl5c");
        const RunResult job = convert(args, test_support::raw_ppm(image));
        ASSERT_EQ(job.status, 0) << job.err;
        const RunResult back = decode({}, job.out);
        ASSERT_EQ(back.status, 0) << back.err;
        ASSERT_EQ(back.out, test_support::raw_ppm(scaled_to_255(image)))
            << "maxval " << maxval << ", " << colours << " colours, " << cols << " x " << rows;
    }
}

TEST(RoundTrip, ProfileJobsOfManyColoursAndDeepSamples) {
    std::mt19937 rng(11);
    const Image cases[] = {
        random_image(rng, 2048, 4, 255, 5000, false),  // more than 1024 colours: samples held
        random_image(rng, 300, 40, 255, 1500, true),   // the table overflows after some rows
        random_image(rng, 97, 13, 65535, 700, false),  // 16-bit samples
        random_image(rng, 64, 9, 1000, 3, true),
    };
    for (const Image& image : cases) {
        const RunResult job = convert({"-pcl5c"}, test_support::raw_ppm(image));
        ASSERT_EQ(job.status, 0) << job.err;
        const RunResult back = decode({}, job.out);
        ASSERT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(back.out, test_support::raw_ppm(scaled_to_255(image))) << image.cols << " x " << image.rows;
    }
}

TEST(RoundTrip, ConcatenatedJobsComeBackAsSeveralImages) {
    std::mt19937 rng(3);
    const Image first = random_image(rng, 30, 5, 15, 4, true);
    const Image second = random_image(rng, 17, 3, 255, 300, false);
    const Image third = random_image(rng, 8, 2, 1, 2, false);
    const std::string jobs = convert({"-pcl5c"}, test_support::raw_ppm(first)).out +
                             convert({}, test_support::raw_ppm(second)).out +
                             convert({"-pcl5c", "-nopack"}, test_support::raw_ppm(third)).out;
    const RunResult back = decode({}, jobs);
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, test_support::raw_ppm(scaled_to_255(first)) + test_support::raw_ppm(second) +
                            test_support::raw_ppm(scaled_to_255(third)));
}

const std::string kConfig2 = hex("00 01 02 00 00 00 00 FF 00 FF 00 FF 00 00 00 00 00 00");
const std::string kWholeJob = esc("ESC*r3s2TESC*t180r0JESC*v18W") + kConfig2 +
                              esc("ESC*v255a0i255b1i255c2IESC*r1AESC*b1W") + hex("18") + esc("ESC*b1W") + hex("90") +
                              esc("ESC*rC");

TEST(PclDecode, ListsEveryCommand) {
    const RunResult r = decode({"-l"}, kWholeJob);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "       0  ESC*r3s2T                 source raster width 3 pixels, source raster height 2 pixels\n"
              "       7  ESC*t180r0J               raster resolution 180 dots per inch, render algorithm 0 (printer "
              "default)\n"
              "      16  ESC*v18W                  configure image data, 18 bytes\n"
              "      40  ESC*v255a0i255b1i255c2I   red 255, palette entry 0, green 255, palette entry 1, blue 255, "
              "palette entry 2\n"
              "      61  ESC*r1A                   start raster graphics\n"
              "      66  ESC*b1W                   transfer 1 bytes, method 0\n"
              "      72  ESC*b1W                   transfer 1 bytes, method 0\n"
              "      78  ESC*rC                    end raster graphics\n"
              "rows 2, raster data 2 bytes before compression, 2 bytes after\n");
    EXPECT_EQ(decode({"--list"}, kWholeJob).out, r.out);
}

TEST(PclDecode, ListsProfileJobsInWords) {
    const std::string job = esc("ESC%-12345X") + "@PJL ENTER LANGUAGE=PCL\r\n" + esc("ESCE") + kWholeJob + "\f" +
                            esc("ESCEESC%-12345X") + "hello";
    const RunResult r = decode({"-l"}, job);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string start =
        "       0  ESC%-12345X               universal exit language\n"
        "       9  (25 bytes)                PJL: @PJL ENTER LANGUAGE=PCL\n"
        "      34  ESCE                      printer reset\n"
        "      36  ESC*r3s2T                 source raster width 3 pixels, source raster height 2 pixels\n";
    const std::string end =
        "     114  ESC*rC                    end raster graphics\n"
        "     118  FF                        form feed\n"
        "     119  ESCE                      printer reset\n"
        "     121  ESC%-12345X               universal exit language\n"
        "     130  (5 bytes)                 text, 5 bytes\n"
        "rows 2, raster data 2 bytes before compression, 2 bytes after\n";
    EXPECT_EQ(r.out.substr(0, start.size()), start);
    ASSERT_GE(r.out.size(), end.size());
    EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end);
    // None of it takes part in the image.
    EXPECT_EQ(decode({}, job).out, decode({}, kWholeJob).out);
}

// A 4 x 3 palette job of four colours at 8 bits, rows given by `transfers`.
std::string palette_job(const std::string& transfers) {
    return esc("ESC*r4s3TESC*v18W") + hex("00 01 08 00 00 00 00 FF 00 FF 00 FF 00 00 00 00 00 00") +
           esc("ESC*v0i255a1i255b2i255c3IESC*r1A") + transfers + esc("ESC*rC");
}

std::string ppm_of_indices(const std::vector<int>& indices) {
    const Pixel colours[] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    Image image{4, 3, 255, {}};
    for (int i : indices) image.pixels.push_back(colours[i]);
    return test_support::raw_ppm(image);
}

TEST(PclDecode, RunLengthAndDeltaRowJobs) {
    struct Case {
        const char* name;
        std::string transfers;
        std::vector<int> indices;
    };
    const Case cases[] = {
        // Method 1: pairs of (count - 1, byte).
        {"run length",
         esc("ESC*b1m4W") + hex("02 01 00 03") + esc("ESC*b2W") + hex("03 02") + esc("ESC*b0W"),
         {1, 1, 1, 3, 2, 2, 2, 2, 0, 0, 0, 0}},
        // Method 3: a command byte (bytes - 1 in the top three bits, offset
        // in the low five), then the bytes; each row edits the one before.
        {"delta row",
         esc("ESC*b3m5W") + hex("60 01 01 01 03") + esc("ESC*b2W") + hex("01 02") + esc("ESC*b0m0W"),
         {1, 1, 1, 3, 1, 2, 1, 3, 0, 0, 0, 0}},
        {"delta row with an offset",
         esc("ESC*b3m2W") + hex("03 02") + esc("ESC*b0WESC*b0m0W"),
         {0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0}},
        {"delta row, offsets add up",
         esc("ESC*b3m4W") + hex("00 01 01 02") + esc("ESC*b0WESC*b0m0W"),
         {1, 0, 2, 0, 1, 0, 2, 0, 0, 0, 0, 0}},
        // A Y offset moves down over rows of zeros and clears the seed row.
        {"Y offset", esc("ESC*b4W") + hex("00 01 02 03") + esc("ESC*b2Y"), {0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Y offset between delta rows",
         esc("ESC*b3m5W") + hex("60 00 01 02 03") + esc("ESC*b1YESC*b2W") + hex("03 01"),
         {0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 1}},
        // A row past the source raster width is clipped at it, as a
        // printer clips it, whatever its method.
        {"raw row past the width", esc("ESC*b6W") + hex("01 02 03 01 02 03"), {1, 2, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"PackBits row past the width", esc("ESC*b2m2W") + hex("FB 02") + esc("ESC*b0W"),
         {2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"delta row past the width", esc("ESC*b3m3W") + hex("25 03 03") + esc("ESC*b0WESC*b0m0W"),
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const RunResult r = decode({}, palette_job(c.transfers));
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, ppm_of_indices(c.indices)) << c.name;
    }
}

// Another driver's direct colour job (a Color LaserJet's, as hpcups sends
// it): 8 bits an index in its configuration, which direct colour does not
// use, and rows padded past the source raster width, which a printer clips.
TEST(PclDecode, ReadsAnotherDriversJobAsAPrinterReadsIt) {
    const std::string job = "\033%-12345X@PJL ENTER LANGUAGE=PCL\r\n" + esc("ESCEESC*t300RESC*v6W") +
                            hex("00 03 08 08 08 08") + esc("ESC*r2s2TESC*r1AESC*b2m9W") +
                            hex("07 FF 00 00 00 FF 00 00 00") + esc("ESC*b2W") + hex("FB 80") + esc("ESC*rCESCE") +
                            "\033%-12345X";
    const RunResult r = decode({}, job);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, test_support::raw_ppm(Image{2, 2, 255, {{255, 0, 0}, {0, 255, 0}, {128, 128, 128}, {128, 128, 128}}}));
}

TEST(PclDecode, ListsAYOffsetInWords) {
    const RunResult r = decode({"-l"}, palette_job(esc("ESC*b1W") + hex("1B") + esc("ESC*b2Y")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("ESC*b2Y                   skip 2 rows (Y offset)\n"), std::string::npos) << r.out;
    EXPECT_EQ(decode({}, palette_job(esc("ESC*b1W") + hex("1B") + esc("ESC*b3Y"))).err,
              "pcldecode: at byte 65: more rows than the source raster height\n");
}

TEST(PclDecode, ListsValuesOfAnySize) {
    // Found by fuzzing: naming a render algorithm of a value beyond any
    // integer (tests/fuzz/crashers/ keeps the input, which CI replays).
    const RunResult r = decode({"-l"}, esc("ESC*t11111111111111JESC*t-1.5J"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("render algorithm 11111111111111 (other)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("render algorithm -1.5 (other)"), std::string::npos) << r.out;
}

TEST(PclDecode, UnknownCommandsAreSkipped) {
    const std::string job = esc("ESCE") + esc("ESC(s0p12H") + esc("ESC)s5W") + "abcde" + kWholeJob;
    const RunResult r = decode({}, job);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, decode({}, kWholeJob).out);
    const RunResult listing = decode({"-l"}, job);
    EXPECT_NE(listing.out.find("ESC)s5W                   unknown command, 5 bytes of data skipped"), std::string::npos)
        << listing.out;
}

TEST(PclDecode, WidthChangeInsideRasterGraphicsStartsANewImage) {
    // A width command ends raster graphics, as on a PCL printer: the row
    // after it starts a new image of the new width, so every image's
    // header matches its data.
    const std::string job = esc("ESC*r8s1TESC*v6W") + hex("00 01 01 00 00 00") +
                            esc("ESC*v0i255a255b255c1IESC*r1AESC*b1W") + hex("AA") + esc("ESC*r7SESC*b1W") + hex("55") +
                            esc("ESC*rC");
    const RunResult r = decode({}, job);
    EXPECT_EQ(r.status, 0) << r.err;
    const Pixel k{0, 0, 0}, w{255, 255, 255};
    EXPECT_EQ(r.out, test_support::raw_ppm({8, 1, 255, {w, k, w, k, w, k, w, k}}) +
                         test_support::raw_ppm({7, 1, 255, {k, w, k, w, k, w, k}}));
}

TEST(PclDecode, RowsNotSentAreFilledAsThePrinterFillsThem) {
    // Raster graphics that end before the source raster height: the printer
    // fills the rest of the height with rows of zeros (here palette entry 0,
    // red), so the preview has them too, and the listing says so.
    const std::string job = esc("ESC*r2s4TESC*v6W") + hex("00 01 01 00 00 00") +
                            esc("ESC*v255a0i255a255b255c1IESC*r1AESC*b1W") + hex("40") + esc("ESC*rC");
    const RunResult r = decode({}, job);
    EXPECT_EQ(r.status, 0) << r.err;
    const Pixel red{255, 0, 0}, w{255, 255, 255};
    EXPECT_EQ(r.out, test_support::raw_ppm({2, 4, 255, {red, w, red, red, red, red, red, red}}));
    const RunResult listed = decode({"-l"}, job);
    EXPECT_NE(listed.out.find("end raster graphics; 3 rows not sent, filled with zeros\n"), std::string::npos)
        << listed.out;
    EXPECT_NE(
        listed.out.find("rows 1, raster data 1 bytes before compression, 1 bytes after; 3 rows filled with zeros\n"),
        std::string::npos)
        << listed.out;
    // A block that sends no row prints nothing: it is not filled, and the
    // lines after a filled block say nothing of it.
    const std::string then_empty = job + esc("ESC*r1AESC*rC");
    EXPECT_EQ(decode({}, then_empty).out, r.out);
    const std::string listed_then_empty = decode({"-l"}, then_empty).out;
    EXPECT_NE(listed_then_empty.find("filled with zeros\n      56  ESC*r1A                   start raster graphics\n"
                                     "      61  ESC*rC                    end raster graphics\nrows 1, "),
              std::string::npos)
        << listed_then_empty;
}

#ifdef PCLDECODE_PNG
// A PNG file's size and 8-bit RGB pixels, read with libpng; empty when it
// cannot be read.
std::string png_pixels(const std::string& path, unsigned& width, unsigned& height, int& depth) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return "";
    width = image.width;
    height = image.height;
    depth = (image.format & PNG_FORMAT_FLAG_LINEAR) != 0 ? 16 : 8;
    image.format = PNG_FORMAT_RGB;
    std::string pixels(PNG_IMAGE_SIZE(image), '\0');
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return "";
    return pixels;
}

// pcldecode -p writes each page as a PNG file, named from the pattern.
TEST(PclDecode, PagesAsPngFiles) {
    std::mt19937 rng(27);
    const Image one = random_image(rng, 30, 7, 255, 40, true), two = random_image(rng, 9, 4, 255, 300, false);
    const RunResult job = convert({"-pcl5c"}, test_support::raw_ppm(one) + test_support::raw_ppm(two));
    ASSERT_EQ(job.status, 0) << job.err;
    char dir[] = "/tmp/pclraster-png-XXXXXX";
    const std::string root = ::mkdtemp(dir);
    const RunResult r = decode({"-p", root + "/page-%d.png"}, job.out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const Image* images[] = {&one, &two};
    for (int page = 1; page <= 2; ++page) {
        unsigned width = 0, height = 0;
        int depth = 0;
        const std::string path = root + "/page-" + std::to_string(page) + ".png";
        const std::string pixels = png_pixels(path, width, height, depth);
        const std::string ppm = test_support::raw_ppm(*images[page - 1]);
        EXPECT_EQ(width, static_cast<unsigned>(images[page - 1]->cols)) << page;
        EXPECT_EQ(height, static_cast<unsigned>(images[page - 1]->rows)) << page;
        EXPECT_EQ(depth, 8) << page;
        EXPECT_TRUE(pixels == ppm.substr(ppm.size() - pixels.size()) && !pixels.empty()) << "page " << page;
        std::remove(path.c_str());
    }
    // A name without the page's number, or a folder that cannot be written.
    const std::pair<std::string, std::string> refusals[] = {
        {root + "/page.png",
         "pcldecode: the PNG files' name '" + root + "/page.png' must hold one %d, the page's number\n"},
        {root + "/%d-%d.png",
         "pcldecode: the PNG files' name '" + root + "/%d-%d.png' must hold one %d, the page's number\n"},
        {root + "/missing/page-%d.png",
         "pcldecode: cannot write '" + root + "/missing/page-1.png': No such file or directory\n"},
    };
    for (const auto& [pattern, err] : refusals) {
        const RunResult refused = decode({"-p", pattern}, job.out);
        EXPECT_EQ(refused.status, 1) << pattern;
        EXPECT_EQ(refused.err, err) << pattern;
    }
    ::rmdir(root.c_str());
}
#endif

// A page's raster blocks on its sheet, as a printer lays them: each where
// the cursor puts it (from the logical page's left, 1/4 inch into Letter,
// and the top margin, 0 here), at its own resolution, white leaving what is
// under it unless the job makes it opaque; the sheet Letter at 150 dpi. The
// same job printed on the PCL interpreter is the same sheet, where it is.
TEST(PclDecode, SheetsShowEachBlockWhereThePrinterPutsIt) {
    const std::string direct = esc("ESC*v6W") + hex("00 03 08 08 08 08");
    const auto rgb = [](std::initializer_list<Pixel> pixels) {
        std::string bytes;
        for (const Pixel& p : pixels) {
            bytes += static_cast<char>(p.r);
            bytes += static_cast<char>(p.g);
            bytes += static_cast<char>(p.b);
        }
        return bytes;
    };
    const Pixel red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, black{0, 0, 0}, white{255, 255, 255};
    // At 75 dpi, 1 inch in and down: 4 x 2 pixels, each 2 x 2 on the sheet.
    const std::string under = esc("ESC*p225x300Y") + esc("ESC*r4s2T") + esc("ESC*t75R") + direct + esc("ESC*r1A") +
                              esc("ESC*b12W") + rgb({red, green, blue, red}) + esc("ESC*b12W") +
                              rgb({green, blue, red, green}) + esc("ESC*rC");
    // At 150 dpi over its top row: white, black, white, black.
    const std::string over = esc("ESC*p225x300Y") + esc("ESC*r4s1T") + esc("ESC*t150R") + direct + esc("ESC*r1A") +
                             esc("ESC*b12W") + rgb({white, black, white, black}) + esc("ESC*rC");
    // Opaque, at 150 dpi over the bottom row's first two pixels: white.
    const std::string opaque = esc("ESC*v1N") + esc("ESC*p225x304Y") + esc("ESC*r4s1T") + esc("ESC*t150R") + direct +
                               esc("ESC*r1A") + esc("ESC*b12W") + rgb({white, white, white, white}) + esc("ESC*rC");
    const std::string job = esc("ESCE") + esc("ESC&l2A") + esc("ESC&l0E") + under + over + opaque + "\f" + esc("ESCE");
    const RunResult r = decode({"-s", "150"}, job);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> sheets = test_support::images_of(r.out);
    ASSERT_EQ(sheets.size(), 1u);
    const std::string header = "P6\n1275 1650\n255\n";
    ASSERT_EQ(sheets[0].substr(0, header.size()), header);
    const auto at = [&](int x, int y) {
        const std::size_t i = header.size() + 3 * (static_cast<std::size_t>(y) * 1275 + static_cast<std::size_t>(x));
        const auto v = [&](std::size_t k) { return static_cast<unsigned char>(sheets[0][i + k]); };
        return Pixel{v(0), v(1), v(2)};
    };
    const int x0 = (75 + 225) / 2, y0 = 300 / 2;  // the blocks' corner on the sheet
    const std::vector<std::pair<std::pair<int, int>, Pixel>> expected = {
        {{x0 - 1, y0}, white}, {{x0, y0 - 1}, white},      // nothing before the corner
        {{x0, y0}, red},       {{x0 + 1, y0}, black},      // the white over red leaves red
        {{x0 + 2, y0}, green}, {{x0 + 3, y0}, black},      //
        {{x0 + 4, y0}, blue},  {{x0 + 6, y0}, red},        // past the block over it
        {{x0, y0 + 1}, red},   {{x0 + 1, y0 + 1}, red},    // the block under, 2 x 2
        {{x0, y0 + 2}, white}, {{x0 + 3, y0 + 2}, white},  // opaque white over green and blue
        {{x0, y0 + 3}, green}, {{x0 + 4, y0 + 2}, red},    // below it, and past it
        {{x0 + 8, y0}, white}, {{x0, y0 + 4}, white},      // nothing past the block
    };
    for (const auto& [xy, pixel] : expected) {
        EXPECT_EQ(at(xy.first, xy.second), pixel) << xy.first - x0 << "," << xy.second - y0;
    }
    // A sheet's resolution is a number of dots per inch.
    for (const char* bad : {"0", "abc", "99999", "-3"}) {
        const RunResult refused = decode({"-s", bad}, job);
        EXPECT_EQ(refused.status, 1) << bad;
        EXPECT_NE(refused.err.find("usage: pcldecode"), std::string::npos) << bad << refused.err;
    }
    // The interpreter prints the blocks of source transparency, as the
    // drivers' jobs send them, onto the same sheet (it lays opaque raster
    // a pixel further left).
    if (!test_support::interpreter_found()) return;
    const std::string transparent = esc("ESCE") + esc("ESC&l2A") + esc("ESC&l0E") + under + over + "\f" + esc("ESCE");
    const RunResult decoded = decode({"-s", "150"}, transparent);
    std::string printed;
    test_support::print_at(transparent, 150, &printed);
    const std::size_t pixels = 3 * std::size_t{1275} * 1650;
    ASSERT_GE(printed.size(), pixels);
    ASSERT_GE(decoded.out.size(), pixels);
    EXPECT_TRUE(printed.substr(printed.size() - pixels) == decoded.out.substr(decoded.out.size() - pixels))
        << "the interpreter prints another sheet";
}

// Sheets as a printer makes them of values it does not take as they are:
// a raster resolution it has not (50 dpi) painted at the next it has (75);
// copies (ESC&l#X) kept until changed, the pages after the change printed
// that many times; a custom sheet wider than the printer takes (17 inches)
// ignored, the sheet before it kept.
TEST(PclDecode, SheetsFollowWhatPrintersDoWithValuesTheyDoNotTake) {
    const std::string direct = esc("ESC*v6W") + hex("00 03 08 08 08 08");
    const std::string red_pixel = esc("ESC*r1s1T") + direct + esc("ESC*r1A") + esc("ESC*b3W") + hex("FF 00 00") +
                                  esc("ESC*rC");
    const std::string letter = "P6\n1275 1650\n255\n";
    const auto pixel = [&](const std::string& sheet, int x, int y) {
        const std::size_t i = letter.size() + 3 * (static_cast<std::size_t>(y) * 1275 + static_cast<std::size_t>(x));
        return Pixel{static_cast<unsigned char>(sheet[i]), static_cast<unsigned char>(sheet[i + 1]),
                     static_cast<unsigned char>(sheet[i + 2])};
    };
    const Pixel red{255, 0, 0}, white{255, 255, 255};
    // At the logical page's corner (75 columns of 1/300 inch in, on the
    // sheet's pixel 37) and the top: at 75 dpi, 2 x 2 sheet pixels.
    const RunResult fifty = decode(
        {"-s", "150"}, esc("ESCE") + esc("ESC&l2A") + esc("ESC&l0E") + esc("ESC*p0x0Y") + esc("ESC*t50R") + red_pixel +
                           "\f" + esc("ESCE"));
    ASSERT_EQ(fifty.status, 0) << fifty.err;
    const std::vector<std::string> fifty_sheets = test_support::images_of(fifty.out);
    ASSERT_EQ(fifty_sheets.size(), 1u);
    ASSERT_EQ(fifty_sheets[0].substr(0, letter.size()), letter);
    EXPECT_EQ(pixel(fifty_sheets[0], 37, 0), red);
    EXPECT_EQ(pixel(fifty_sheets[0], 38, 1), red) << "not painted at 75 dpi";
    EXPECT_EQ(pixel(fifty_sheets[0], 39, 0), white);

    const std::string page = red_pixel + "\f";
    const RunResult copies = decode({"-s", "150"}, esc("ESCE") + esc("ESC&l2A") + esc("ESC&l3X") + page +
                                                       esc("ESC&l1X") + page + esc("ESCE"));
    ASSERT_EQ(copies.status, 0) << copies.err;
    EXPECT_EQ(test_support::images_of(copies.out).size(), 4u) << "3 copies of the first page, 1 of the second";

    const RunResult wide = decode({"-s", "150"}, esc("ESCE") + esc("ESC&l2A") + esc("ESC&f13000I") +
                                                     esc("ESC&f7200J") + esc("ESC&l101A") + page + esc("ESCE"));
    ASSERT_EQ(wide.status, 0) << wide.err;
    const std::vector<std::string> wide_sheets = test_support::images_of(wide.out);
    ASSERT_EQ(wide_sheets.size(), 1u);
    EXPECT_EQ(wide_sheets[0].substr(0, letter.size()), letter) << "a custom sheet over 17 inches wide was taken";
}

// One row per message pcldecode refuses a job with, each the smallest job
// that reaches it (more where one message has several causes).
TEST(PclDecode, EveryRefusal) {
    const std::string config_1bit = esc("ESC*v6W") + hex("00 01 01 00 00 00");
    const std::string whole_job_open = kWholeJob.substr(0, kWholeJob.size() - 4);  // without ESC*rC
    // 4097 empty rows of 65535 pixels: 5 bytes a row for 2^28 pixels and more.
    std::string wide_and_long = esc("ESC*r65535S") + config_1bit;
    for (int row = 0; row < 4097; ++row) wide_and_long += esc("ESC*b0W");
    wide_and_long += esc("ESC*rC");
    struct Case {
        const char* name;
        std::string job;
        std::string err;
    };
    const Case cases[] = {
        {"escape byte alone", esc("ESC"), "at byte 0: the job ends inside an escape sequence"},
        {"cut inside a sequence", kWholeJob.substr(0, 69), "at byte 66: the job ends inside an escape sequence"},
        {"cut after the parameterised character", esc("ESC*"), "at byte 0: the job ends inside an escape sequence"},
        {"cut after the group character", kWholeJob.substr(0, 3), "at byte 0: the job ends inside an escape sequence"},
        {"escape and a control byte", esc("ESC") + "\x7F", "at byte 0: not an escape sequence"},
        {"no group character", esc("ESC*!"), "at byte 0: escape sequence without a group character"},
        {"no parameter letter", esc("ESC*r!"), "at byte 0: malformed parameter"},
        {"data past the end", esc("ESC*b1W"), "at byte 0: a byte count past the end of the job"},
        {"data cut short", esc("ESC*b9W") + "abc", "at byte 0: a byte count past the end of the job"},
        {"transfer cut short", kWholeJob.substr(0, 71), "at byte 66: a byte count past the end of the job"},
        {"PJL line without its end", "@PJL", "at byte 0: the job ends inside a PJL line"},
        {"width beyond 65535", esc("ESC*r65536S"), "at byte 0: source raster width out of range: 65536"},
        {"negative height", esc("ESC*r-1T"), "at byte 0: source raster height out of range: -1"},
        {"palette component beyond 65535", esc("ESC*v65536A"), "at byte 0: palette component out of range: 65536"},
        {"palette index 256", esc("ESC*v256I"), "at byte 0: palette index out of range: 256"},
        {"compression method 4", esc("ESC*b4M"), "at byte 0: compression method out of range: 4"},
        {"compression method 7", esc("ESC*b7m0W"), "at byte 0: compression method out of range: 7"},
        {"configuration of 5 bytes", esc("ESC*v5W") + "12345",
         "at byte 0: image configuration of neither 6 nor 18 bytes"},
        {"colour space 1", esc("ESC*v6W") + hex("01 01 01 00 00 00"), "at byte 0: colour space other than device RGB"},
        {"index of 0 bits", esc("ESC*v6W") + hex("00 01 00 00 00 00"), "at byte 0: index of other than 1 to 8 bits"},
        {"index of 9 bits", esc("ESC*v6W") + hex("00 01 09 00 00 00"), "at byte 0: index of other than 1 to 8 bits"},
        {"red field of 0 bits", esc("ESC*v6W") + hex("00 03 00 00 08 08"),
         "at byte 0: colour field of other than 1 to 16 bits"},
        {"blue field of 17 bits", esc("ESC*v6W") + hex("00 03 00 08 08 11"),
         "at byte 0: colour field of other than 1 to 16 bits"},
        {"pixel encoding 0", esc("ESC*v6W") + hex("00 00 08 08 08 08"),
         "at byte 0: pixel encoding other than indexed or direct by pixel"},
        {"row before any configuration", esc("ESC*b0W"), "at byte 0: raster data before any image configuration"},
        {"row after a width, before any configuration", esc("ESC*r1s1TESC*b1W") + "x",
         "at byte 7: raster data before any image configuration"},
        {"row before the width", config_1bit + esc("ESC*b0W"),
         "at byte 11: raster data before the source raster width"},
        {"more rows than the height", palette_job(esc("ESC*b0WESC*b0WESC*b0WESC*b0W")),
         "at byte 74: more rows than the source raster height"},
        {"run-length data of odd length", palette_job(esc("ESC*b1m3W") + hex("01 01 01")),
         "at byte 59: run-length data of odd length"},
        {"PackBits literal past the data", palette_job(esc("ESC*b2m2W") + hex("05 01")),
         "at byte 59: PackBits literal past the end of the row data"},
        {"PackBits repeat past the data", palette_job(esc("ESC*b2m1W") + hex("FF")),
         "at byte 59: PackBits repeat past the end of the row data"},
        {"delta row offset past the data", palette_job(esc("ESC*b3m1W") + hex("1F")),
         "at byte 59: delta row offset past the end of the row data"},
        {"delta row bytes past the data", palette_job(esc("ESC*b3m1W") + hex("00")),
         "at byte 59: delta row bytes past the end of the row data"},
        {"no end of raster graphics", whole_job_open, "at byte 78: the job ends inside raster graphics"},
        {"no closing universal exit language", esc("ESC%-12345X") + kWholeJob,
         "at byte 91: the job ends before its closing universal exit language"},
        {"an image of more pixels than pcldecode writes", wide_and_long,
         "at byte " + std::to_string(wide_and_long.size() - 9) + ": an image of more than 268435456 pixels"},
        {"empty job", "", "no raster image in the job"},
        {"settings but no raster", kWholeJob.substr(0, 16), "no raster image in the job"},
    };
    for (const Case& c : cases) test_support::expect_refusal(decode({}, c.job), "pcldecode: " + c.err + "\n", c.name);
}

TEST(PclDecode, RefusesBadCommandLinesAndFiles) {
#ifdef PCLDECODE_PNG
    const std::string usage = "usage: pcldecode [-l|--list] [-s|--sheets dpi] [-p|--png page-%d.png] [jobfile]\n";
    test_support::expect_refusal(decode({"-l", "-p", "page-%d.png"}, ""), usage, "a listing and PNG files");
    test_support::expect_refusal(decode({"-p"}, ""), usage, "no PNG files' name");
#else
    const std::string usage = "usage: pcldecode [-l|--list] [-s|--sheets dpi] [jobfile]\n";
#endif
    test_support::expect_refusal(decode({"-l", "-s", "150"}, ""), usage, "a listing and sheets");
    test_support::expect_refusal(decode({"-x"}, ""), usage, "unknown option");
    test_support::expect_refusal(decode({"a", "b"}, ""), usage, "two files");
    test_support::expect_refusal(decode({"/nonexistent/job.pcl"}, ""),
                                 "pcldecode: cannot open '/nonexistent/job.pcl': No such file or directory\n",
                                 "missing file");
    test_support::expect_refusal(decode({"/"}, ""), "pcldecode: error reading '/': Is a directory\n", "a directory");
    RunOptions full;
    full.input = kWholeJob;
    full.stdout_path = "/dev/full";
    const RunResult r = test_support::run_program(test_support::pcldecode_path(), {}, full);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pcldecode: error writing output: No space left on device\n");
}

// A job's file is mapped and given back as it is read, whatever its size;
// one made shorter while it is read (another program truncating it) is
// refused in words, not with a crash: pcldecode, writing its image into a
// pipe nobody reads yet, is stopped there while the file is cut to nothing.
TEST(PclDecode, AFileCutWhileItIsReadIsRefused) {
    std::mt19937 rng(7);
    const Image image = random_image(rng, 1024, 2048, 255, 1024, true);
    const RunResult job = convert({}, test_support::raw_ppm(image));
    ASSERT_EQ(job.status, 0);
    const test_support::TempFolder folder("cut-job");
    const std::filesystem::path file = folder.write("job.pcl", job.out);
    EXPECT_EQ(decode({file.string()}, "").out, test_support::raw_ppm(image))
        << "the mapped file decodes to another image";
    const std::filesystem::path err = folder / "err";
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(err_fd, 0);
    const test_support::PipedProcess p =
        test_support::start_piped(test_support::pcldecode_path(), {file.string()}, err_fd);
    ::close(err_fd);
    ::close(p.to_input);
    char first = 0;
    ASSERT_EQ(::read(p.from_output, &first, 1), 1);  // the job is checked: the image is being written
    std::filesystem::resize_file(file, 0);
    const std::string rest = test_support::read_descriptor(p.from_output);
    ::close(p.from_output);
    int status = 0;
    ::waitpid(p.pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_LT(rest.size() + 1, test_support::raw_ppm(image).size());
    std::ifstream said(err);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(said), {}),
              "pcldecode: the job's file changed while it was read\n");
}

}  // namespace

namespace {

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

const std::string kProfileEnd = "\f" + esc("ESCEESC%-12345X");

// Under -pcl5c every image of a stream is a page of one job: one wrapper,
// a form feed after each page, a progress line for each.
TEST(Pages, StreamsOfImagesComeBackOnePerPage) {
    std::mt19937 rng(21);
    for (int pages : {1, 2, 10}) {
        std::string stream, expected;
        for (int i = 0; i < pages; ++i) {
            const unsigned maxval = i % 3 == 0 ? 255 : 1 + static_cast<unsigned>(rng() % 300);
            const Image image = random_image(rng, 1 + static_cast<int>(rng() % 90), 1 + static_cast<int>(rng() % 7),
                                             maxval, 1 + static_cast<int>(rng() % 400), rng() % 2 == 0);
            stream += test_support::raw_ppm(image);
            expected += test_support::raw_ppm(scaled_to_255(image));
        }
        const RunResult job = convert({"-pcl5c"}, stream);
        ASSERT_EQ(job.status, 0) << job.err;
        EXPECT_EQ(occurrences(job.out, esc("ESC%-12345X")), 2u);
        EXPECT_EQ(occurrences(job.out, esc("ESC*rC\f")), static_cast<std::size_t>(pages));
        EXPECT_EQ(occurrences(job.err, "colors found.)\n"), static_cast<std::size_t>(pages));
        const RunResult back = decode({}, job.out);
        ASSERT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(back.out, expected) << pages << " pages";
    }
}

TEST(Pages, AMixedStream) {
    // A raw bitmap (1 is black), a 16-bit pixmap, a plain greymap, with
    // white space between them and after the last.
    const std::string bitmap = "P4\n10 2\n" + hex("80 40 FF C0");
    const Image deep{2, 1, 65535, {{65535, 0, 32768}, {0, 257, 65535}}};
    const std::string greymap = "P2\n3 1\n15\n0 7\n15\n";
    const std::string stream = bitmap + test_support::raw_ppm(deep) + "\n" + greymap + " \n\n";
    const RunResult job = convert({"-pcl5c"}, stream);
    ASSERT_EQ(job.status, 0) << job.err;
    const auto grey = [](unsigned v) { return Pixel{v, v, v}; };
    Image pbm{10, 2, 255, {}};
    for (int i = 0; i < 20; ++i) {
        const bool black = i == 0 || i == 9 || i >= 10;
        pbm.pixels.push_back(grey(black ? 0 : 255));
    }
    const Image pgm{3, 1, 255, {grey(0), grey(119), grey(255)}};
    const RunResult back = decode({}, job.out);
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out,
              test_support::raw_ppm(pbm) + test_support::raw_ppm(scaled_to_255(deep)) + test_support::raw_ppm(pgm));
}

// A bad image in the middle: the pages before it are whole, the job is
// closed as any job ends, and the message names the page.
TEST(Pages, ARefusalInTheMiddleClosesTheJob) {
    std::mt19937 rng(8);
    const Image one = random_image(rng, 20, 3, 255, 30, true), three = random_image(rng, 5, 5, 255, 3, true);
    const std::string two = test_support::raw_ppm(random_image(rng, 9, 4, 255, 7, false));
    const std::string first = test_support::raw_ppm(one);
    const std::string rest = test_support::raw_ppm(three);
    struct Case {
        const char* name;
        std::string after_first;
        std::string err;
    };
    const Case cases[] = {
        {"a cut image", two.substr(0, two.size() - 5), "page 2: truncated image: the raster ends before the last row"},
        {"not an image", "junk" + rest, "page 2: not a PPM, PGM or PBM image (bad magic number)"},
        {"too wide", "P6 10201 1 255\n" + rest, "page 2: image too large; reduce with imgshrink"},
        {"a bad sample", "P3 1 1 9\n10 0 0\n" + rest, "page 2: malformed image raster: sample value above maxval"},
    };
    for (const Case& c : cases) {
        const RunResult r = convert({"-pcl5c"}, first + c.after_first);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err.substr(r.err.find("pclraster:")), "pclraster: " + c.err + "\n") << c.name;
        ASSERT_GT(r.out.size(), kProfileEnd.size());
        EXPECT_EQ(r.out.substr(r.out.size() - kProfileEnd.size()), kProfileEnd) << c.name;
        const RunResult back = decode({}, r.out);
        ASSERT_EQ(back.status, 0) << c.name << back.err;
        EXPECT_EQ(back.out, first) << c.name;
    }
}

// Without -pcl5c the job is the first image's, byte for byte, whatever
// follows it.
TEST(Pages, TheDefaultJobTakesTheFirstImage) {
    std::mt19937 rng(4);
    const std::string first = test_support::raw_ppm(random_image(rng, 12, 3, 255, 9, true));
    const RunResult alone = convert({}, first);
    ASSERT_EQ(alone.status, 0);
    for (const std::string& rest : {test_support::raw_ppm(random_image(rng, 3, 3, 255, 2, true)), std::string("junk"),
                                    std::string("P6 99999 1 255\n")}) {
        const RunResult r = convert({}, first + rest);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, alone.out);
        EXPECT_EQ(r.err, alone.err);
    }
}

// -resolution: the raster resolution where a PCL 5c printer takes it, else
// the image's size at it as the destination size; lengths keep their units.
// Every page sends each size it relies on, however small, so that none is
// left from the page before.
TEST(Pages, Resolution) {
    const std::string image = test_support::raw_ppm(test_support::image_of(250, 20, 255, {{255, 0, 0}, {0, 0, 255}}));
    const std::string dot = test_support::raw_ppm(test_support::image_of(1, 1, 255, {{255, 0, 0}}));
    const std::string square = test_support::raw_ppm(test_support::image_of(600, 600, 255, {{255, 0, 0}, {0, 0, 255}}));
    const std::string line = test_support::raw_ppm(test_support::image_of(600, 1, 255, {{255, 0, 0}, {0, 0, 255}}));
    struct Case {
        std::vector<std::string> args;
        std::string images;
        std::string settings;  // of the last page
    };
    const Case cases[] = {
        {{"-pcl5c"}, image, "ESC*t1000h80v0J"},
        {{"-pcl5c", "-resolution", "180"}, image, "ESC*t1000h80v0J"},
        {{"-pcl5c", "-resolution", "300"}, image, "ESC*t300r0J"},
        {{"-pcl5c", "-r", "600"}, image, "ESC*t600r0J"},
        {{"-pcl5c", "-resolution", "250"}, image, "ESC*t720h57v0J"},  // 20 x 720 / 250 = 57.6
        {{"-pcl5c", "-resolution", "1200"}, image, "ESC*t150h12v0J"},
        {{"-pcl5c", "-resolution", "300", "-xscale", "2"}, image, "ESC*t1200h0J"},
        {{"-pcl5c", "-resolution", "300", "-xsize", "100"}, image, "ESC*t400h0J"},  // pixels at 180 dpi
        // A pixel at 1200 dpi is 0.6 decipoints: sent as 1, never as a
        // raster resolution the printer does not take.
        {{"-pcl5c", "-resolution", "1200"}, dot, "ESC*t1h1v0J"},
        {{"-pcl5c", "-resolution", "1200"}, square + line, "ESC*t360h1v0J"},
        {{"-pcl5c", "-resolution", "1200", "-yscale", "0.5"}, square + line, "ESC*t1v0J"},
    };
    for (const auto& [args, images, settings] : cases) {
        const RunResult r = convert(args, images);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::size_t at = r.out.rfind(esc("ESC*t"));
        const std::string expected = esc(settings) + esc("ESC*v18W");
        EXPECT_EQ(r.out.substr(at, expected.size()), expected) << settings;
        EXPECT_NE(r.out.find(esc(settings.find('r') != std::string::npos ? "ESC*r1A" : "ESC*r3A"), at),
                  std::string::npos)
            << settings;
    }
    const std::string bad = "pclraster: value out of range for -resolution: ";
    test_support::expect_refusal(convert({"-pcl5c", "-resolution", "74"}, image), bad + "74\n", "74");
    test_support::expect_refusal(convert({"-pcl5c", "-resolution", "1201"}, image), bad + "1201\n", "1201");
    test_support::expect_refusal(convert({"-pcl5c", "-resolution", "300dpi"}, image), bad + "300dpi\n", "300dpi");
    test_support::expect_refusal(
        convert({"-resolution", "300"}, image),
        "pclraster: -resolution goes with -pcl5c: the PaintJet XL's job has one resolution, 180 dpi\n", "no -pcl5c");
}

}  // namespace

namespace {

// The rows of a raw PPM at maxval 255 (its header "P6\nW H\n255\n").
std::vector<std::string> rows_of(const std::string& ppm, int cols) {
    std::size_t at = 0;
    for (int lines = 0; lines < 3; ++lines) at = ppm.find('\n', at) + 1;
    std::vector<std::string> rows;
    const std::size_t row = 3 * static_cast<std::size_t>(cols);
    for (; at + row <= ppm.size(); at += row) rows.push_back(ppm.substr(at, row));
    return rows;
}

// pclraster stopped by a signal ends its job properly, as a printer needs it
// ended: every data block whole, the page in progress ended with the rest
// of its rows blank (white, never the zeros the printer would fill in:
// black in direct colour), raster graphics ended, and under -pcl5c the form
// feed, reset and Universal Exit Language; then it ends as the signal ends a
// program.
TEST(Signals, EndTheJobProperly) {
    // 700 x 300 pixels of noise in 1000 colours, none of them white or
    // black: direct colour for both printers, and a job of hundreds of
    // kilobytes, stopped while it is written.
    std::mt19937 rng(28);
    std::uniform_int_distribution<unsigned> sample(40, 230);
    std::vector<Pixel> colours;
    while (colours.size() < 1000) {
        const Pixel p{sample(rng), sample(rng), sample(rng)};
        if (std::find(colours.begin(), colours.end(), p) == colours.end()) colours.push_back(p);
    }
    Image noise{700, 300, 255, {}};
    std::uniform_int_distribution<std::size_t> pick(0, colours.size() - 1);
    for (int i = 0; i < 700 * 300; ++i) noise.pixels.push_back(colours[pick(rng)]);
    const std::string image = test_support::raw_ppm(noise);
    const std::string small = test_support::raw_ppm(random_image(rng, 20, 10, 255, 5, true));
    const std::string white_row(3 * 700, '\xFF');
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        bool input_ends;           // else it stays open, as a pipe the image is still coming through
        std::size_t output_first;  // the signal once this much of the job came
        int signal;
        std::string end;             // how the job ends
        std::string err;             // how standard error ends
        bool output_stalls = false;  // nothing reads the job after the signal: it ends within a second
        int delay_ms = 0;            // between the last input and the signal
    };
    const std::string pcl5c_end = esc("ESC*rC") + "\f" + esc("ESCEESC%-12345X");
    const std::string cancelled = "pclraster: the job was cancelled\n";
    const Case cases[] = {
        {"SIGTERM while -pcl5c writes", {"-pcl5c"}, image, true, 100000, SIGTERM, pcl5c_end, cancelled},
        {"SIGINT while -pcl5c writes", {"-pcl5c"}, image, true, 100000, SIGINT, pcl5c_end, cancelled},
        {"SIGHUP while -pcl5c writes", {"-pcl5c"}, image, true, 100000, SIGHUP, pcl5c_end, cancelled},
        {"SIGTERM while the PaintJet XL's job is written", {}, image, true, 100000, SIGTERM, esc("ESC*rC"), cancelled},
        {"SIGTERM while -pcl5c reads its second image",
         {"-pcl5c"},
         small + image.substr(0, image.size() / 2),
         false,
         1,
         SIGTERM,
         pcl5c_end,
         "pclraster: page 2: the job was cancelled\n"},
        {"SIGTERM while the PaintJet XL's image is read",
         {},
         image.substr(0, image.size() / 2),
         false,
         0,
         SIGTERM,
         "",
         cancelled},
        {"SIGTERM while the PaintJet XL's image waits on a stalled pipe",
         {},
         image.substr(0, image.size() / 2),
         false,
         0,
         SIGTERM,
         "",
         cancelled,
         false,
         300},
        {"SIGTERM while -pcl5c writes to a printer that stalls",
         {"-pcl5c"},
         image,
         true,
         100000,
         SIGTERM,
         "",
         cancelled,
         true},
    };
    for (const Case& c : cases) {
        test_support::SignalRun run;
        run.input = c.input;
        run.close_input = c.input_ends;
        run.output_first = c.output_first;
        run.signal = c.signal;
        run.output_unread = c.output_stalls;
        run.delay_ms = c.delay_ms;
        const RunResult r = test_support::run_with_signal(test_support::pclraster_path(), c.args, run);
        EXPECT_EQ(r.status, 128 + c.signal) << c.name << r.err;
        ASSERT_GE(r.err.size(), c.err.size()) << c.name;
        EXPECT_EQ(r.err.substr(r.err.size() - c.err.size()), c.err) << c.name;
        if (c.output_stalls) continue;
        ASSERT_GE(r.out.size(), c.end.size()) << c.name;
        EXPECT_EQ(r.out.substr(r.out.size() - c.end.size()), c.end) << c.name;
        if (r.out.empty()) continue;
        const RunResult back = decode({}, r.out);
        ASSERT_EQ(back.status, 0) << c.name << back.err;
        if (c.output_first == 1) {  // stopped between pages: the first page whole
            EXPECT_EQ(back.out, small) << c.name;
            continue;
        }
        // The rows sent are the image's, the rest white.
        const std::vector<std::string> printed = rows_of(back.out, 700), source = rows_of(image, 700);
        ASSERT_EQ(printed.size(), 300u) << c.name;
        std::size_t sent = 0;
        while (sent < printed.size() && printed[sent] == source[sent]) ++sent;
        EXPECT_GT(sent, 0u) << c.name;
        EXPECT_LT(sent, 300u) << c.name;
        for (std::size_t y = sent; y < printed.size(); ++y) ASSERT_EQ(printed[y], white_row) << c.name << " row " << y;
    }
}

TEST(Pages, RowsPast2048Pixels) {
    // Refused without the profile, as always; with it, a Letter page's rows
    // at 600 dpi come back exactly.
    const std::string ppm =
        test_support::raw_ppm(test_support::image_of(5100, 3, 255, test_support::distinct_colours(40)));
    test_support::expect_refusal(convert({}, ppm), "pclraster: image too large; reduce with imgshrink\n",
                                 "default job");
    const RunResult r = convert({"-pcl5c", "-resolution", "600"}, ppm);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(esc("ESC*r5100s3TESC*t600r0J")), std::string::npos);
    EXPECT_EQ(decode({}, r.out).out, ppm);
}

}  // namespace

namespace {

TEST(PclDecode, ListsPlacementInWords) {
    const RunResult r = decode({"-l"}, esc("ESC&l1SESC&l2HESC&l3MESC&l26AESC&l0OESC&l0EESC*p4x75Y") + kWholeJob);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* words : {"duplex 1 (long edge)\n", "paper source 2 (manual feed)\n", "media type 3 (glossy)\n",
                              "page size 26 (A4)\n", "orientation 0\n", "top margin 0 lines\n",
                              "cursor to column 4 (1/300 inch), cursor to row 75 (1/300 inch)\n"}) {
        EXPECT_NE(r.out.find(words), std::string::npos) << words;
    }
    EXPECT_EQ(decode({}, esc("ESC&l26AESC*p4x75Y") + kWholeJob).out, decode({}, kWholeJob).out);
}

}  // namespace

namespace {

// PCL 5c printers take a full palette: 256 colours go as 8-bit indices, one
// byte a pixel, where the PaintJet XL's job sends direct colour.
TEST(RoundTrip, TwoHundredAndFiftySixColours) {
    std::mt19937 rng(12);
    const Image image = random_image(rng, 64, 8, 255, 256, false);
    const RunResult profile = convert({"-pcl5c"}, test_support::raw_ppm(image));
    ASSERT_EQ(profile.status, 0) << profile.err;
    EXPECT_EQ(encoding_of(profile.out), "palette 8 bits");
    EXPECT_EQ(decode({}, profile.out).out, test_support::raw_ppm(image));
    const RunResult paintjet = convert({}, test_support::raw_ppm(image));
    EXPECT_EQ(encoding_of(paintjet.out), "direct 8-8-8");
    EXPECT_EQ(decode({}, paintjet.out).out, test_support::raw_ppm(image));
}

}  // namespace
