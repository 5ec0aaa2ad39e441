// The built program run as a user runs it: arguments, standard input or a
// file, and standard output checked byte for byte with standard error and
// the exit status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/images.hpp"
#include "support/packbits_decoder.hpp"
#include "support/process.hpp"
#include "support/refusal.hpp"

namespace {

using test_support::esc;
using test_support::hex;
using test_support::Image;
using test_support::Pixel;
using test_support::plain_ppm;
using test_support::raw_ppm;
using test_support::RunResult;

// Starts the program with the given arguments and hands it input on standard input, leaving the
// other run options at their defaults. Tests that need a pipe chunk or an address space limit fill
// in RunOptions themselves and call run_program directly.
RunResult run(const std::vector<std::string>& args, const std::string& input = "") {
    test_support::RunOptions options;
    options.input = input;
    return test_support::run_program(test_support::pclraster_path(), args, options);
}

// Builds the whole progress line that a successful run leaves on standard error. It is compared
// exactly, so the double spaces and the final newline count. A run refused for its colours stops
// after "colormap..." and never gets this far, so those tests spell out their text instead.
std::string progress(int colours) {
    return "(Computing colormap...  Done.  " + std::to_string(colours) + " colors found.)\n";
}

// A temporary file that is removed again.
class TempFile {
public:
    // The bytes are on disk when the constructor returns, and the path stays valid only as long as
    // the object lives. Keep it alive until the program run that reads it has ended.
    explicit TempFile(const std::string& bytes) {
        char name[] = "/tmp/pclraster-test-XXXXXX";
        // mkstemp creates the file and overwrites the X's in place, so name must be a writable
        // array and path_ can be set only after the call.
        int fd = ::mkstemp(name);
        path_ = name;
        ::close(fd);
        // The stream is a temporary: it is flushed and closed at the end of this statement. Binary
        // mode keeps the image bytes as they are.
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

const Pixel kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

// The same 18 bytes that configuration(1, 2, 0, 0, 0, 255) builds, written out by hand so that the
// whole-job tests do not rest on that helper.
const std::string kConfigPalette2 = hex("00 01 02 00 00 00 00 FF 00 FF 00 FF 00 00 00 00 00 00");

TEST(EndToEnd, WholeJobOfThreeColours) {
    const Image image{3, 2, 255, {kRed, kGreen, kBlue, kBlue, kGreen, kRed}};
    // Colours are numbered in order of first appearance: red 0, green 1, blue 2, at two bits an
    // index, leftmost pixel in the high bits. The first row is 00 01 10 plus two padding bits,
    // which is 18 in hex; the second is 10 01 00 plus padding, which is 90.
    const std::string job = esc("ESC*r3s2TESC*t180r0JESC*v18W") + kConfigPalette2 +
                            esc("ESC*v255a0i255b1i255c2IESC*r1AESC*b1W") + hex("18") + esc("ESC*b1W") + hex("90") +
                            esc("ESC*rC");
    // Checks the expected string, not the program: a slip in the escapes or hex digits above would
    // change its length.
    ASSERT_EQ(job.size(), 82u);
    for (const std::string& input : {raw_ppm(image), plain_ppm(image)}) {
        const RunResult r = run({}, input);
        EXPECT_EQ(r.out, job);
        EXPECT_EQ(r.err, progress(3));
        EXPECT_EQ(r.status, 0);
    }
    TempFile file(raw_ppm(image));
    const RunResult from_file = run({file.path()});
    EXPECT_EQ(from_file.out, job);
    EXPECT_EQ(from_file.status, 0);
}

TEST(EndToEnd, ShortReadsFromAPipe) {
    // A larger image, fed through a pipe a few bytes at a time.
    const Image image = test_support::image_of(301, 40, 255, test_support::distinct_colours(300));
    // The run with default options is the reference. The piped runs are compared with it rather
    // than with a written-out job.
    const RunResult whole = run({}, raw_ppm(image));
    ASSERT_EQ(whole.status, 0) << whole.err;
    // None of 1, 7 and 4096 is a multiple of the three bytes of a pixel, so reads end inside
    // pixels, and with the smaller chunks inside the header too.
    for (std::size_t chunk : {1u, 7u, 4096u}) {
        test_support::RunOptions options;
        options.input = raw_ppm(image);
        options.pipe_chunk = chunk;
        const RunResult piped = test_support::run_program(test_support::pclraster_path(), {}, options);
        EXPECT_EQ(piped.status, 0) << chunk;
        EXPECT_EQ(piped.out, whole.out) << chunk;
    }
}

// The palette command for colours at maxval 255, as the job writes it.
std::string palette(const std::vector<Pixel>& colours) {
    // Components that are zero are left out, because PCL resets the three component values to zero
    // once a colour is assigned to an index. {10, 20, 30} and {0, 0, 9} give 10a20b30c0i9c1I after
    // the prefix. The list must not be empty, since the last colour is what closes the sequence.
    std::string s = esc("ESC*v");
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const Pixel& c = colours[i];
        if (c.r) s += std::to_string(c.r) + "a";
        if (c.g) s += std::to_string(c.g) + "b";
        if (c.b) s += std::to_string(c.b) + "c";
        // A lower-case letter keeps a combined PCL sequence open and an upper-case one ends it, so
        // only the last index gets the capital I.
        s += std::to_string(i) + (i + 1 == colours.size() ? "I" : "i");
    }
    return s;
}

// Builds the configuration command with its data: six single bytes, three two-byte maxvals and six
// zero bytes, which make up the 18 announced in the command. If a field is added or dropped, the
// count has to change with it.
std::string configuration(int kind, int index_bits, int r, int g, int b, unsigned maxval) {
    std::string s = esc("ESC*v18W");
    for (int v : {0, kind, index_bits, r, g, b}) s.push_back(static_cast<char>(v));
    // The maxval goes out high byte first, once for each component: 63 becomes 00 3F three times.
    for (int i = 0; i < 3; ++i) s += {static_cast<char>(maxval >> 8), static_cast<char>(maxval & 0xFF)};
    // The count constructor is needed here, as a literal made of zero bytes would be taken for an
    // empty string.
    return s + std::string(6, '\0');
}

// One row of the job tables. The image size sequence is not part of after_header: the default-job
// test builds it from the image, and the profile test skips over it. Cases whose input is written
// by hand leave image empty.
struct JobCase {
    const char* name;
    std::vector<std::string> args;
    Image image;
    int colours;
    std::string after_header;  // the job from the settings sequence on
};

std::vector<Pixel> first(int n) { return test_support::distinct_colours(n); }

// Direct-colour rows built from the field formula: red high, blue low.
std::string direct_row(const std::vector<Pixel>& pixels, int t, int bytes_per_pixel) {
    // t is the width of the green and blue fields in bits, and red takes whatever is left above
    // them. At maxval 7, t is 3 and a pixel has 2 bytes, so red has 10 bits: {5, 3, 6} is 5 << 6 |
    // 3 << 3 | 6 = 350, written 01 5E.
    std::string row;
    for (const Pixel& p : pixels) {
        const unsigned fields = p.r << (2 * t) | p.g << t | p.b;
        // Writes the high byte first; i counts down from bytes_per_pixel - 1 to 0 inside the loop.
        for (int i = bytes_per_pixel; i-- > 0;) row.push_back(static_cast<char>(fields >> (8 * i)));
    }
    while (!row.empty() && row.back() == 0) row.pop_back();
    // Trailing zero bytes have been cut, even in the middle of a pixel, because the program does
    // not send them. An all-black row comes back empty, so a caller that announces a fixed byte
    // count needs a last pixel whose low byte is not zero.
    return row;
}

// All 8 * 8 * 8 colours of maxval 7, blue changing fastest. The last is {7, 7, 7}, so nothing is
// trimmed from the row and its 512 pixels take exactly 1024 bytes.
std::vector<Pixel> maxval7_cube() {
    std::vector<Pixel> c;
    for (unsigned i = 0; i < 512; ++i) c.push_back({i >> 6, (i >> 3) & 7, i & 7});
    return c;
}

// Red and green together make the 256 colours distinct. Blue runs from 63 down to 48 and is never
// zero, so the row keeps its full 256 * 3 = 768 bytes.
std::vector<Pixel> maxval63_colours() {
    std::vector<Pixel> c;
    for (unsigned i = 0; i < 256; ++i) c.push_back({i >> 4, i & 15, 63 - (i & 15)});
    return c;
}

TEST(EndToEnd, PaletteAndDirectColourJobs) {
    // b has no red or green, which exercises the omission of zero components. In the palette cases
    // the index width leaves spare entries: two colours take 2 bits, four take 4 and seventeen
    // take 8. The 256 colours go out as direct pixels. In the first case every index is 0, so the
    // trimmed rows are empty and sent as b0W.
    const Pixel a{10, 20, 30}, b{0, 0, 9};
    const std::vector<Pixel> four = first(4), seventeen = first(17), many = first(256);
    const JobCase cases[] = {
        {"one colour: 1-bit, every row empty",
         {},
         test_support::image_of(2, 2, 255, {a}),
         1,
         esc("ESC*t180r0J") + configuration(1, 1, 0, 0, 0, 255) + esc("ESC*v10a20b30c0IESC*r1A") +
             esc("ESC*b0WESC*b0WESC*rC")},
        {"two colours: 2-bit",
         {},
         test_support::image_of(3, 1, 255, {a, b, a}),
         2,
         esc("ESC*t180r0J") + configuration(1, 2, 0, 0, 0, 255) + esc("ESC*v10a20b30c0i9c1IESC*r1AESC*b1W") +
             hex("10") + esc("ESC*rC")},
        {"four colours: 4-bit",
         {},
         test_support::image_of(5, 1, 255, {four[0], four[1], four[2], four[3], four[1]}),
         4,
         esc("ESC*t180r0J") + configuration(1, 4, 0, 0, 0, 255) + palette(four) + esc("ESC*r1AESC*b3W") +
             hex("01 23 10") + esc("ESC*rC")},
        {"seventeen colours: 8-bit",
         {},
         test_support::image_of(17, 1, 255, seventeen),
         17,
         esc("ESC*t180r0J") + configuration(1, 8, 0, 0, 0, 255) + palette(seventeen) + esc("ESC*r1AESC*b17W") +
             hex("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10") + esc("ESC*rC")},
        {"256 colours: direct 8-8-8",
         {"-nopack"},
         test_support::image_of(256, 1, 255, many),
         256,
         esc("ESC*t180r0J") + configuration(3, 0, 8, 8, 8, 255) + esc("ESC*r1AESC*b768W") + direct_row(many, 8, 3) +
             esc("ESC*rC")},
        {"maxval 7: direct 10-3-3",
         {"-nopack"},
         test_support::image_of(512, 1, 7, maxval7_cube()),
         512,
         esc("ESC*t180r0J") + configuration(3, 0, 10, 3, 3, 7) + esc("ESC*r1AESC*b1024W") +
             direct_row(maxval7_cube(), 3, 2) + esc("ESC*rC")},
        {"maxval 63: direct 12-6-6",
         {"-nopack"},
         test_support::image_of(256, 1, 63, maxval63_colours()),
         256,
         esc("ESC*t180r0J") + configuration(3, 0, 12, 6, 6, 63) + esc("ESC*r1AESC*b768W") +
             direct_row(maxval63_colours(), 6, 3) + esc("ESC*rC")},
    };
    for (const JobCase& c : cases) {
        const RunResult r = run(c.args, raw_ppm(c.image));
        // The size sequence comes first in each of these jobs and depends only on the image, so it
        // is put in front here instead of being repeated in the table.
        const std::string size = esc("ESC*r") + std::to_string(c.image.cols) + "s" + std::to_string(c.image.rows) + "T";
        EXPECT_EQ(r.out, size + c.after_header) << c.name;
        EXPECT_EQ(r.err, progress(c.colours)) << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

TEST(EndToEnd, RowsCompressWhenShorter) {
    // 17 colours, so indices are bytes: a literal of 17, then 283 repeats.
    std::vector<Pixel> row = first(17);
    // Pixels 16 to 299 now share the last colour, index 16: one of them ends the literal and the
    // other 283 form the run.
    row.resize(300, row.back());
    Image image = test_support::image_of(300, 3, 255, row);
    for (int x = 0; x < 300; ++x) image.pixels[300 + static_cast<std::size_t>(x)] = row[0];  // a zero row
    // PackBits: the count byte 10 announces 17 literal bytes. A count byte n above 80 repeats the
    // next byte 257 - n times, so 81 stands for 128 copies and E6 (230) for 27, and 128 + 128 + 27
    // = 283. In all 1 + 17 + 3 * 2 = 24 bytes, the length in the row command.
    const std::string packed = hex("10 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 81 10 81 10 E6 10");
    const RunResult r = run({}, raw_ppm(image));
    // The switch to compression method 2 is sent with the first packed row only. It still holds
    // after the empty row, so the third row is a plain b24W.
    const std::string rows = esc("ESC*r1AESC*b2m24W") + packed + esc("ESC*b0WESC*b24W") + packed + esc("ESC*rC");
    // Only the end of the job is compared. This check must stop the test first, as a shorter
    // output would make the subtraction wrap and substr throw.
    ASSERT_GE(r.out.size(), rows.size());
    EXPECT_EQ(r.out.substr(r.out.size() - rows.size()), rows);

    const RunResult raw = run({"-nopack"}, raw_ppm(image));
    std::string indices;
    // The unpacked form of the same row: indices 0 to 15, then 16 up to the end.
    for (int i = 0; i < 300; ++i) indices.push_back(static_cast<char>(i < 16 ? i : 16));
    const std::string raw_rows = esc("ESC*r1AESC*b300W") + indices + esc("ESC*b0WESC*b300W") + indices + esc("ESC*rC");
    EXPECT_EQ(raw.out.substr(raw.out.size() - raw_rows.size()), raw_rows);
}

TEST(EndToEnd, OptionsReachTheHeader) {
    const Image image{3, 2, 255, {kRed, kGreen, kBlue, kBlue, kGreen, kRed}};
    const std::string rows = esc("ESC*b1W") + hex("18") + esc("ESC*b1W") + hex("90") + esc("ESC*rC");
    const std::string palette3 = esc("ESC*v18W") + kConfigPalette2 + esc("ESC*v255a0i255b1i255c2I");
    // Shifts and sizes are sent in decipoints, 720 to the inch. A plain number counts dots at 180
    // dpi, 4 decipoints each, so 100 gives 400. 3cm is 850.4 and is sent as 850. Scales multiply
    // the image's own size: 3 columns * 4 * 1.5 = 18, and 2 rows * 4 * 0.3 = 2.4, sent as 2. A
    // destination size replaces the resolution setting and changes the raster start from r1A to
    // r3A. Several options are abbreviated, such as -xsc and -dit.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-yshift", "100"}, esc("ESC*r3s2TESC&a+0h+400VESC*t180r0J") + palette3 + esc("ESC*r1A")},
        {{"-yshift", "400dp"}, esc("ESC*r3s2TESC&a+0h+400VESC*t180r0J") + palette3 + esc("ESC*r1A")},
        {{"-xsize", "1in"}, esc("ESC*r3s2TESC*t720h0J") + palette3 + esc("ESC*r3A")},
        {{"-gamma", "2.2", "-dark", "-diffuse"}, esc("ESC*r3s2TESC*t180r2.200i1k4J") + palette3 + esc("ESC*r1A")},
        {{"-p", "-xsc", "1.5", "-ysc", "0.3", "-cl"}, esc("ESC*r3s2TESC*o1QESC*t18h2v7J") + palette3 + esc("ESC*r3A")},
        {{"-w", "3cm", "-h", "2in", "-dit"}, esc("ESC*r3s2TESC*t850h1440v3J") + palette3 + esc("ESC*r3A")},
    };
    for (const auto& [args, header] : cases) {
        const RunResult r = run(args, raw_ppm(image));
        EXPECT_EQ(r.out, header + rows) << args[0];
        EXPECT_EQ(r.status, 0) << args[0];
    }
}

TEST(EndToEnd, LargestImageIsAcceptedWithinBoundedMemory) {
    // White everywhere but the last pixel: 2 colours, 2-bit indices. The
    // image takes 201 MB as a PPM; the conversion must fit in 256 MiB of
    // address space (2 bytes a pixel and a little more).
    const std::string header = "P6\n2048 32767\n255\n";
    // 2048 * 32767 pixels at three bytes each, all 255. The three bytes cleared next are the last
    // pixel.
    std::string input = header + std::string(std::size_t{2048} * 32767 * 3, '\xFF');
    input[input.size() - 1] = input[input.size() - 2] = input[input.size() - 3] = 0;
    test_support::RunOptions options;
    // Moved rather than copied, so that the test does not hold the 201 MB twice.
    options.input = std::move(input);
#ifndef PCLRASTER_SANITIZED  // sanitizers reserve more address space than that
    options.address_space_limit = 256L << 20;
#endif
    const RunResult r = test_support::run_program(test_support::pclraster_path(), {}, options);
    // The failures that follow are fatal on purpose: each later position in the output is worked
    // out from the part before it.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, progress(2));
    const std::string start =
        esc("ESC*r2048s32767TESC*t180r0J") + configuration(1, 2, 0, 0, 0, 255) + esc("ESC*v255a255b255c0i1IESC*r1A");
    ASSERT_EQ(r.out.substr(0, start.size()), start);
    std::string empty_rows;
    // White is seen first and becomes index 0, so each row but the last is all zero bits and is
    // sent empty.
    for (int y = 0; y < 32766; ++y) empty_rows += esc("ESC*b0W");
    ASSERT_EQ(r.out.substr(start.size(), empty_rows.size()), empty_rows);
    // The last row: 511 zero bytes and then index 1 in the low two bits.
    std::string last = r.out.substr(start.size() + empty_rows.size());
    const std::string prefix = esc("ESC*b2m");
    ASSERT_EQ(last.substr(0, prefix.size()), prefix);
    ASSERT_EQ(last.substr(last.size() - 4), esc("ESC*rC"));
    const std::size_t w = last.find('W');
    // The byte count is the digits between the method switch and the W. The first W found must be
    // the command's own, since the prefix holds none and the packed data comes after it.
    const std::size_t count = std::stoul(last.substr(prefix.size(), w - prefix.size()));
    const std::string data = last.substr(w + 1, last.size() - 4 - w - 1);
    ASSERT_EQ(data.size(), count);
    // The row is decoded instead of being compared with fixed bytes, so any valid PackBits form
    // passes. 2048 indices of 2 bits make the 512 bytes expected.
    EXPECT_EQ(test_support::unpack_bits(data), std::string(511, '\0') + "\x01");
}

// The profile for PCL 5c printers.
const std::string kProfileStart = esc("ESC%-12345X") + "@PJL ENTER LANGUAGE=PCL\r\n" + esc("ESCE");
// The form feed ends the page, ESC E resets the printer, and the last sequence leaves PCL.
const std::string kProfileEnd = "\f" + esc("ESCEESC%-12345X");

TEST(Profile, WholeJobOfThreeColours) {
    const Image image{3, 2, 255, {kRed, kGreen, kBlue, kBlue, kGreen, kRed}};
    // The image's size at 180 dpi as the destination size, scaled start.
    const std::string job = kProfileStart + esc("ESC*r3s2TESC*t12h8v0JESC*v18W") + kConfigPalette2 +
                            esc("ESC*v255a0i255b1i255c2IESC*r3AESC*b1W") + hex("18") + esc("ESC*b1W") + hex("90") +
                            esc("ESC*rC") + kProfileEnd;
    const RunResult r = run({"-pcl5c"}, raw_ppm(image));
    EXPECT_EQ(r.out, job);
    EXPECT_EQ(r.err, progress(3));
    EXPECT_EQ(r.status, 0);
}

// The profile's scaling of a sample to 0-255.
unsigned scaled(unsigned s, unsigned maxval) { return (s * 255 + maxval / 2) / maxval; }

// Applies the scaling to each component on its own, rounding to nearest. At maxval 7 a sample of 3
// becomes (3 * 255 + 3) / 7 = 109, and 0 and 7 become 0 and 255.
std::vector<Pixel> scaled(const std::vector<Pixel>& pixels, unsigned maxval) {
    std::vector<Pixel> out;
    for (const Pixel& p : pixels) out.push_back({scaled(p.r, maxval), scaled(p.g, maxval), scaled(p.b, maxval)});
    return out;
}

// Rows of 1000 direct pixels, unpacked, of the colours in turn.
std::string thousand_rows(const std::vector<Pixel>& colours) {
    std::string rows;
    // The number of colours must be a multiple of 1000, because the end of each slice is taken at
    // + 1000 without looking at the size.
    for (std::size_t at = 0; at < colours.size(); at += 1000) {
        const std::string row = direct_row({colours.begin() + static_cast<std::ptrdiff_t>(at),
                                            colours.begin() + static_cast<std::ptrdiff_t>(at + 1000)},
                                           8, 3);
        // The length is taken after direct_row has trimmed the row, so it may be less than 3000.
        rows += esc("ESC*b") + std::to_string(row.size()) + "W" + row;
    }
    return rows;
}

TEST(Profile, SamplesScaledTo255) {
    // Under the profile the samples are scaled to 0-255 before they are written. That is why the
    // cube goes out here as 8-8-8 with 1536 bytes a row, where the default job sends 10-3-3 fields
    // with 1024.
    const std::vector<Pixel> cube = maxval7_cube();
    const std::vector<Pixel> thousands = first(3000);
    // Two colours go in one bit an index: the printer takes a palette that
    // fills its bits.
    const JobCase cases[] = {
        {"bitmap: white 255, black 0",
         {"-pcl5c"},
         {},
         2,
         esc("ESC*t12h8v0J") + configuration(1, 1, 0, 0, 0, 255) + esc("ESC*v255a255b255c0i1IESC*r3AESC*b1W") +
             hex("40") + esc("ESC*b1W") + hex("E0") + esc("ESC*rC")},
        {"greymap at maxval 3",
         {"-pcl5c"},
         {},
         2,
         esc("ESC*t8h4v0J") + configuration(1, 1, 0, 0, 0, 255) + esc("ESC*v0i255a255b255c1IESC*r3AESC*b1W") +
             hex("40") + esc("ESC*rC")},
        {"palette at maxval 15",
         {"-pcl5c"},
         {},
         2,
         esc("ESC*t8h4v0J") + configuration(1, 1, 0, 0, 0, 255) + esc("ESC*v17b119c0i136a238b255c1IESC*r3AESC*b1W") +
             hex("40") + esc("ESC*rC")},
        {"16-bit samples",
         {"-pcl5c"},
         {},
         2,
         esc("ESC*t8h4v0J") + configuration(1, 1, 0, 0, 0, 255) + esc("ESC*v18a255c0i128a1b253c1IESC*r3AESC*b1W") +
             hex("40") + esc("ESC*rC")},
        {"maxval 7 direct: 8-8-8 with scaled fields",
         {"-pcl5c", "-nopack"},
         test_support::image_of(512, 1, 7, cube),
         512,
         esc("ESC*t2048h4v0J") + configuration(3, 0, 8, 8, 8, 255) + esc("ESC*r3AESC*b1536W") +
             direct_row(scaled(cube, 7), 8, 3) + esc("ESC*rC")},
        {"3000 colours: direct, counted exactly",
         {"-pcl5c", "-nopack"},
         test_support::image_of(1000, 3, 255, thousands),
         3000,
         esc("ESC*t4000h12v0J") + configuration(3, 0, 8, 8, 8, 255) + esc("ESC*r3A") + thousand_rows(thousands) +
             esc("ESC*rC")},
    };
    // Paired with cases by position, so both lists must keep the same order. In the bitmap 0 is
    // white and, seen first, index 0: its rows 010 and 111 are the bytes 40 and E0. At maxval 15 a
    // sample of 7 gives (7 * 255 + 7) / 15 = 119. Two-byte samples come high byte first: 12 34 is
    // 4660 and scales to 18.
    const std::string inputs[] = {
        "P1 3 2 0 1 0 1 1 1",      "P2 2 1 3 0 3",
        "P3 2 1 15 0 1 7 8 14 15", "P6 2 1 65535\n" + hex("12 34 00 00 FF FF 80 80 01 00 FE 00"),
        raw_ppm(cases[4].image),   raw_ppm(cases[5].image),
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const JobCase& c = cases[i];
        const RunResult r = run(c.args, inputs[i]);
        // Finds the end of the size sequence by its closing T. The search has to begin after the
        // profile's start, which contains a T of its own in ENTER. The size itself is not compared
        // here.
        const std::size_t size_end = r.out.find('T', kProfileStart.size()) + 1;
        EXPECT_EQ(r.out.substr(0, kProfileStart.size()), kProfileStart) << c.name;
        EXPECT_EQ(r.out.substr(size_end), c.after_header + kProfileEnd) << c.name;
        EXPECT_EQ(r.err, progress(c.colours)) << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

TEST(Profile, ExplicitSizesAndScalesAsInTheDefaultJob) {
    const Image image{3, 2, 255, {kRed, kGreen, kBlue, kBlue, kGreen, kRed}};
    // Giving either size or scale turns off both default destination sizes: with -yscale 2 only 2
    // * 4 * 2 = 16v is sent. A shift leaves them on, so the last case still has 12h8v. That case
    // also shows that -pc selects the profile while -p alone means -presentation.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-pcl5c", "-xsize", "1in"}, esc("ESC*t720h0J")},
        {{"-pcl5c", "-yscale", "2"}, esc("ESC*t16v0J")},
        {{"-pcl5c", "-w", "2in", "-h", "1in", "-gamma", "1.8", "-dark", "-cluster"}, esc("ESC*t1440h720v1.800i1k7J")},
        {{"-pc", "-xshift", "10", "-p"}, esc("ESC&a+40h+0VESC*o1QESC*t12h8v0J")},
    };
    for (const auto& [args, settings] : cases) {
        const RunResult r = run(args, raw_ppm(image));
        ASSERT_EQ(r.status, 0) << args[1];
        const std::size_t at = kProfileStart.size() + esc("ESC*r3s2T").size();
        EXPECT_EQ(r.out.substr(at, settings.size()), settings) << args[1];
        // The raster start must be the scaled one, with the first row command directly after it.
        EXPECT_NE(r.out.find(esc("ESC*r3AESC*b")), std::string::npos) << args[1];
    }
}

TEST(Profile, AnyMaxvalAndAnyNumberOfColours) {
    // Refused without the profile, converted with it.
    const std::string deep = "P6 1 1 65535\n" + hex("FF FF 00 00 80 00");
    EXPECT_EQ(run({}, deep).status, 1);
    EXPECT_EQ(run({"-pcl5c"}, deep).status, 0);
    // One colour more than the 1024 that the default job accepts.
    const std::string many = raw_ppm(test_support::image_of(1025, 1, 255, first(1025)));
    EXPECT_EQ(run({}, many).status, 1);
    const RunResult r = run({"-pcl5c"}, many);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, progress(1025));
    // Its own size limits: rows of 10200 pixels (Ledger's long edge at 600
    // dpi), 32767 rows, 2^27 pixels a page, checked from the header.
    for (const char* header : {"P6 10201 1 65535\n", "P6 1 32768 255\n", "P6 8192 16385 255\n"}) {
        // The input is a header with no raster, so the size has to be refused before any pixel is
        // read. The third header passes both side limits and fails on area alone: 8192 * 16384 is
        // exactly 2^27, and it has one row more.
        test_support::expect_refusal(run({"-pcl5c"}, header), "pclraster: image too large; reduce with imgshrink\n",
                                     header);
    }
}

// An image of a file with more colours than a palette holds is read twice
// (its colours counted, then its rows written as they are read again): the
// job is the one the same image gives from a pipe, which is held, whatever
// its samples (two bytes, a maxval to scale, plain), its repeated rows and
// the images after it in the file; and a refusal is the same refusal.
TEST(Profile, AnImageReadTwiceFromAFileIsTheJobOfAPipe) {
    // Takes the image by value and changes that copy, so the caller's image stays as it was.
    const auto with_repeats = [](Image image) {
        // Rows 3 to 5 repeat row 2, and the last rows the one before them
        // (rows never read again: the file is left where the image ends).
        for (int y : {3, 4, 5, image.rows - 2, image.rows - 1}) {
            // Picks the row to copy from. The image needs at least 8 rows; with fewer, the closing
            // rows would fall below 6 and be copied from row 2.
            const int from = y < 6 ? 2 : image.rows - 3;
            std::copy_n(image.pixels.begin() + from * image.cols, image.cols, image.pixels.begin() + y * image.cols);
        }
        return image;
    };
    std::vector<Pixel> low, wide;
    // The formulas keep samples within their maxval and the colours distinct. In low the middle
    // sample is 0, 25, 50 or 75 and the others stay at or below 100. In wide the largest red is
    // 399 * 163 = 65037 and the smallest green is 65535 - 399 * 97 = 26832, so the subtraction
    // cannot wrap.
    for (unsigned i = 0; i < 400; ++i) {
        low.push_back({i % 101, i / 101 * 25, (i * 7) % 101});
        wide.push_back({i * 163, 65535 - i * 97, (i * 40503) % 65536});
    }
    const std::string palette = raw_ppm(test_support::image_of(16, 8, 255, first(16)));
    const std::string direct = raw_ppm(with_repeats(test_support::image_of(30, 20, 255, first(300))));
    const std::string many = raw_ppm(with_repeats(test_support::image_of(41, 30, 255, first(1025))));
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"300 colours", direct},
        {"1025 colours", many},
        {"1025 colours, none repeated", raw_ppm(test_support::image_of(41, 25, 255, first(1025)))},
        {"maxval 100", raw_ppm(with_repeats(test_support::image_of(25, 16, 100, low)))},
        {"two-byte samples", raw_ppm(with_repeats(test_support::image_of(25, 16, 65535, wide)))},
        {"plain", plain_ppm(with_repeats(test_support::image_of(41, 30, 255, first(1025))))},
        {"a stream of three", palette + "\n" + many + "\n" + direct},
    };
    // Under the profile, and in the default job (which takes one image of
    // at most 1024 colours and 8-bit samples, and refuses the others alike).
    for (const std::vector<std::string>& profile : {std::vector<std::string>{"-pcl5c"}, std::vector<std::string>{}}) {
        for (const auto& c : cases) {
            const std::string name = std::string(c.name) + (profile.empty() ? ", default job" : ", -pcl5c");
            const TempFile file(c.bytes);
            test_support::RunOptions through_a_pipe;
            through_a_pipe.input = c.bytes;
            // Setting a chunk size is what makes the input arrive through a pipe, which cannot be
            // rewound. The run made this way is the reference for both file runs.
            through_a_pipe.pipe_chunk = 65536;
            const RunResult from_pipe = test_support::run_program(test_support::pclraster_path(), profile, through_a_pipe);
            // Only the profile has to accept every case. In the default job a refusal is a valid
            // result, and the file runs must then match its status and message.
            if (!profile.empty()) {
                ASSERT_EQ(from_pipe.status, 0) << name << from_pipe.err;
            }
            std::vector<std::string> named = profile;
            named.push_back(file.path());
            // Named, and as standard input that is a file.
            for (const RunResult& from_file : {run(named), run(profile, c.bytes)}) {
                EXPECT_EQ(from_file.status, from_pipe.status) << name << from_file.err;
                EXPECT_EQ(from_file.err, from_pipe.err) << name;
                // Compared as a truth value so that a failure prints a short note instead of two
                // long binary jobs.
                EXPECT_TRUE(from_file.out == from_pipe.out) << name << ": the jobs differ";
            }
        }
    }
}

// One refused run: what the program is given, and in err the complete text expected on standard
// error, including any progress text printed before the refusal.
struct Refusal {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string err;
};

const std::string kUsage =
    "usage: pclraster [-nopack] [-pcl5c] [-resolution <dpi>] [-gamma <n>] [-presentation] [-dark]\n"
    "            [-diffuse] [-cluster] [-dither]\n"
    "            [-xshift <s>] [-yshift <s>]\n"
    "            [-xsize|-width|-xscale <s>] [-ysize|-height|-yscale <s>]\n"
    "            [ppmfile]\n";

// Bad images are in hostile_input_test.cpp; these are the command lines.
TEST(EndToEnd, CommandLineRefusals) {
    // A valid image, so that a refusal in the cases using it can come only from the command line.
    const std::string tiny = raw_ppm({1, 1, 255, {kRed}});
    // Some cases fix the order of the checks. The render conflict is reported although the input
    // is no image, so it is found before the image is parsed; a file that cannot be opened is
    // reported even before that conflict. The scale is refused only after the colours are counted,
    // hence the progress line: 10 rows * 4 * 1e8 is 4e9 decipoints.
    const Refusal cases[] = {
        {"two files", {"a.ppm", "b.ppm"}, tiny, kUsage},
        {"file before option", {"a.ppm", "-nopack"}, tiny, kUsage},
        {"unknown option", {"-foo"}, tiny, kUsage},
        {"missing value", {"-xsize"}, tiny, kUsage},
        {"double dash", {"--"}, tiny, kUsage},
        {"bad unit", {"-xsize", "12PT"}, tiny, "pclraster: illegal unit of measure PT\n"},
        {"render conflict",
         {"-diffuse", "-dither"},
         "not even an image",
         "pclraster: only one of -diffuse, -dither and -cluster may be used\n"},
        {"open failure before conflict",
         {"-diffuse", "-dither", "/nonexistent/x.ppm"},
         "",
         "pclraster: cannot open '/nonexistent/x.ppm': No such file or directory\n"},
        {"size and scale",
         {"-x", "10", "-xscale", "1"},
         tiny,
         "pclraster: only one of -xsize and -xscale may be used\n"},
        {"scaled size too large",
         {"-yscale", "1e8"},
         raw_ppm(test_support::image_of(1, 10, 255, {kRed})),
         "(Computing colormap...  Done.  1 colors found.)\npclraster: -yscale too large: the size does not fit\n"},
    };
    for (const Refusal& c : cases) test_support::expect_refusal(run(c.args, c.input), c.err, c.name);
}

TEST(EndToEnd, ColourLimit) {
    // Exactly at the limit, which is still accepted.
    const RunResult exactly_1024 = run({}, raw_ppm(test_support::image_of(1024, 1, 255, first(1024))));
    EXPECT_EQ(exactly_1024.status, 0);
    EXPECT_EQ(exactly_1024.err, progress(1024));
    // One colour past the limit. The error breaks into the unfinished progress line, so no "Done."
    // appears before it. With the last byte cut off, the truncation is reported instead and
    // without progress text, so going over the limit must not end the reading of the raster.
    const std::string many = raw_ppm(test_support::image_of(1025, 1, 255, first(1025)));
    test_support::expect_refusal(
        run({}, many), "(Computing colormap...pclraster: too many colours; reduce with palcrush\n", "1025 colours");
    // A malformed raster is reported as such even after the colours overflow.
    test_support::expect_refusal(run({}, many.substr(0, many.size() - 1)),
                                 "pclraster: truncated image: the raster ends before the last row\n",
                                 "1025 colours, truncated");
}

}  // namespace
