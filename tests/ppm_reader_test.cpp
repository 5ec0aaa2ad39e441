// Reading the PPM family: every format gives the same pixels, odd but valid
// layouts are read exactly, and bad images are refused with what is wrong.
#include "pixmap/ppm_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.hpp"
#include "support/images.hpp"
#include "support/memory_streams.hpp"

namespace {

using test_support::hex;

// Samples are kept row after row, three to a pixel even for greymaps and bitmaps, so results from
// different formats compare directly.
struct Read {
    pixmap::ImageHeader header;
    std::vector<std::uint16_t> samples;
};

// Asks for exactly as many rows as the header gives, so bytes after the last row are never
// requested. A failure from the reader passes through to the caller.
Read read_all(const std::string& bytes) {
    test_support::BytesInput in(bytes);
    pixmap::PpmReader reader(in.input());
    Read r{reader.header(), {}};
    // Widening before any further use keeps the size in size_t; a 2-pixel row holds 6 samples
    // whatever the format.
    std::vector<std::uint16_t> row(3 * static_cast<std::size_t>(r.header.cols));
    for (int y = 0; y < r.header.rows; ++y) {
        // Each call overwrites the same buffer, so the row must be appended before the next one is
        // read.
        reader.read_row(row.data());
        r.samples.insert(r.samples.end(), row.begin(), row.end());
    }
    return r;
}

// Header and raster faults both come back as the failure's text. An image read to the end gives
// "accepted", which matches no expected message; an exception of another type escapes and fails
// the test.
std::string refusal(const std::string& bytes) {
    try {
        read_all(bytes);
    } catch (const base::Failure& f) {
        return f.what();
    }
    return "accepted";
}

// A 2 x 2 checkerboard of white and black, at maxval 1.
const std::vector<std::uint16_t> kChecker = {1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1};

TEST(PpmReader, EveryFormatGivesTheSamePixels) {
    // In bitmaps 1 is black, so the bits 01 and 10 become samples 1, 0 and 0, 1. In the raw one,
    // 7F is 01 followed by six padding bits, all set to show that they are ignored.
    const std::pair<const char*, std::string> cases[] = {
        {"plain bitmap", "P1\n2 2\n0 1\n1 0\n"},
        {"plain bitmap without spaces", "P1 2 2 0110"},
        {"raw bitmap with padding bits", "P4\n2 2\n" + hex("7F BF")},
        {"plain greymap", "P2\n2 2\n1\n1 0 0 1\n"},
        {"raw greymap", "P5 2 2 1\n" + hex("01 00 00 01")},
        {"plain pixmap", "P3\n2 2\n1\n1 1 1 0 0 0\n0 0 0 1 1 1"},
        {"raw pixmap", "P6\n2 2\n1\n" + hex("01 01 01 00 00 00 00 00 00 01 01 01")},
        {"comments everywhere", "P6#a\n#b\n2#c\n#d\n 2 # e\n1#f\n" + hex("01 01 01 00 00 00 00 00 00 01 01 01")},
        {"tabs and carriage returns", "P6\t2\r2\r\n1\r" + hex("01 01 01 00 00 00 00 00 00 01 01 01")},
        {"second image ignored", "P5 2 2 1\n" + hex("01 00 00 01") + "P5 1 1 1\n" + hex("00")},
    };
    for (const auto& [name, bytes] : cases) {
        const Read r = read_all(bytes);
        EXPECT_EQ(r.header.cols, 2) << name;
        // Bitmap headers carry no maxval, yet 1 must be reported for them too.
        EXPECT_EQ(r.header.maxval, 1u) << name;
        // The row count is checked here as well: 12 samples at 2 columns means 2 rows.
        EXPECT_EQ(r.samples, kChecker) << name;
    }
}

TEST(PpmReader, OnlyOneWhitespaceByteEndsARawHeader) {
    // The raster's first bytes are whitespace and '#', and they are pixels.
    const Read r = read_all("P6 1 2 255\n" + std::string(" \n#\t\r\n"));
    EXPECT_EQ(r.samples, (std::vector<std::uint16_t>{' ', '\n', '#', '\t', '\r', '\n'}));
    // The newline that ends the comment is also the one byte that ends the header, so the next '#'
    // is pixel value 35 and starts no second comment.
    const Read comment_last = read_all("P5 2 1 255#note\n" + std::string("# "));
    EXPECT_EQ(comment_last.samples, (std::vector<std::uint16_t>{'#', '#', '#', ' ', ' ', ' '}));
}

TEST(PpmReader, SixteenBitSamplesAreBigEndian) {
    // The bytes 12 34 must give 0x1234; the other byte order would give 0x3412.
    const Read raw = read_all("P6 1 1 65535\n" + hex("12 34 00 FF FF FF"));
    EXPECT_EQ(raw.samples, (std::vector<std::uint16_t>{0x1234, 0x00FF, 0xFFFF}));
    // Any maxval above 255 takes two bytes a sample: 03 E8 is 3 * 256 + 232 = 1000, repeated for
    // the three channels.
    const Read grey = read_all("P5 1 1 1000\n" + hex("03 E8"));
    EXPECT_EQ(grey.samples, (std::vector<std::uint16_t>{1000, 1000, 1000}));
    // The first 300 is the maxval. The last sample ends with the input, with no whitespace after
    // it.
    const Read plain = read_all("P3 1 1 300 300 0 299");
    EXPECT_EQ(plain.samples, (std::vector<std::uint16_t>{300, 0, 299}));
}

TEST(PpmReader, OddMaxvalsAndLongComments) {
    // Samples come back as written, not scaled to 255 or 65535.
    const Read r = read_all("P3\n# " + std::string(100000, 'c') + "\n1 1\n# x\n# y\n100\n100 0 57");
    EXPECT_EQ(r.header.maxval, 100u);
    EXPECT_EQ(r.samples, (std::vector<std::uint16_t>{100, 0, 57}));
}

TEST(PpmReader, RefusesBadImages) {
    // The inputs are std::string because some hold zero bytes, which would cut a C string short.
    // Several sit just past a limit: 2147483648 is one more than a 32-bit int holds, 03 E9 is 1001
    // against a maxval of 1000, and a 9-pixel P4 row takes two bytes, so two rows need four and
    // three are given. The sample 99999999999 must be reported as too large, not wrap round to a
    // small value.
    const std::pair<std::string, const char*> cases[] = {
        {"", "empty input: no image"},
        {"P7 1 1 255\n", "not a PPM, PGM or PBM image (bad magic number)"},
        {"GIF89a", "not a PPM, PGM or PBM image (bad magic number)"},
        {"P", "truncated image header"},
        {"P6 1", "truncated image header"},
        {"P6 1 1 255", "truncated image header"},
        {"P6 1 1 # comment to the end", "truncated image header"},
        {"P6 +1 1 255\n...", "malformed image header: junk where the width belongs"},
        {"P6 1 -1 255\n...", "malformed image header: junk where the height belongs"},
        {"P6 1 1 x\n...", "malformed image header: junk where the maxval belongs"},
        {"P6 3x2 255\n", "malformed image header: junk after the width"},
        {"P6 1 1 255X...", "malformed image header: junk after the maxval"},
        {"P6 0 1 255\n", "image width is zero"},
        {"P6 1 0 255\n", "image height is zero"},
        {"P6 2147483648 1 255\n", "image width out of range"},
        {"P6 1 99999999999999999999999 255\n", "image height out of range"},
        {"P6 1 1 0\n", "maxval is zero"},
        {"P6 1 1 65536\n", "maxval above 65535"},
        {"P6 2 1 255\n" + hex("01 02 03 04 05"), "truncated image: the raster ends before the last row"},
        {"P6 1 1 65535\n" + hex("01 02 03 04 05"), "truncated image: the raster ends before the last row"},
        {"P4 9 2\n" + hex("FF FF FF"), "truncated image: the raster ends before the last row"},
        {"P3 1 1 255 1 2", "truncated image: the raster ends before the last row"},
        {"P1 2 1 0", "truncated image: the raster ends before the last row"},
        {"P6 1 1 7\n" + hex("07 08 00"), "malformed image raster: sample value above maxval"},
        {"P5 1 1 1000\n" + hex("03 E9"), "malformed image raster: sample value above maxval"},
        {"P3 1 1 15 1 16 0", "malformed image raster: sample value above maxval"},
        {"P2 1 1 15 99999999999", "malformed image raster: sample value above maxval"},
        {"P3 1 1 255 1 x 0", "malformed image raster: junk where a sample belongs"},
        {"P3 1 1 255 1 -2 0", "malformed image raster: junk where a sample belongs"},
        {"P1 1 1 2", "malformed image raster: junk where a bit belongs"},
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(refusal(bytes), expected) << bytes;
}

}  // namespace
