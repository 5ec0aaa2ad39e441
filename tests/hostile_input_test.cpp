// Hostile and odd input, run through the built program: every bad image or
// command line ends with status 1, nothing on standard output and one clear
// line on standard error; every odd but valid image converts exactly as its
// plain raw form does; memory stays bounded by the image that is accepted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/images.hpp"
#include "support/process.hpp"
#include "support/refusal.hpp"

namespace {

using test_support::hex;
using test_support::RunOptions;
using test_support::RunResult;

// The input argument overwrites options.input, so a test that fills options.input itself has to
// call run_program directly, as OnePageHeldAtATime does.
RunResult run(const std::vector<std::string>& args, const std::string& input, RunOptions options = {}) {
    options.input = input;
    return test_support::run_program(test_support::pclraster_path(), args, options);
}

// Builds the whole expected standard error, prefix and newline included, so a second line or a
// stray word makes a comparison fail.
std::string error(const std::string& message) { return "pclraster: " + message + "\n"; }

const std::string kTruncated = error("truncated image: the raster ends before the last row");
const std::string kTooLarge = error("image too large; reduce with imgshrink");
const std::string kColourRange = error("colour range too large; reduce with depthcut");
const std::string kAboveMaxval = error("malformed image raster: sample value above maxval");
const std::string kBadMagic = error("not a PPM, PGM or PBM image (bad magic number)");

// The input is a std::string because a raster may hold zero bytes; err is the full text expected
// on standard error, not a fragment of it.
struct Bad {
    const char* name;
    std::string input;
    std::string err;
};

// With no arguments the program takes the image from standard input, so these cases exercise the
// reader and the size limits without touching the file system.
TEST(HostileInput, BadImagesAreRefusedCleanly) {
    // Raster bytes that include zeros go through hex(), since a std::string made from a plain
    // literal stops at its first NUL. The truncated cases fall just short: a raw 2 x 2 image needs
    // 12 bytes and gets 11, and a 9-column bitmap needs 2 bytes a row, 4 in all, and gets 3. The
    // size cases aim at wrapped products: 65536 x 65536 is 0 in 32 bits, which would pass for a
    // small image. Where an input breaks two rules, the expected message fixes which check comes
    // first.
    const Bad cases[] = {
        {"empty input", "", error("empty input: no image")},
        {"magic P7", "P7\nWIDTH 1\n", kBadMagic},
        {"magic P7 with a size", "P7\n1 1\n", kBadMagic},
        {"magic P0", "P0 1 1 1\n", kBadMagic},
        {"lower-case magic", "p6 1 1 255\nabc", kBadMagic},
        {"not an image", "GIF89a\x01\x00", kBadMagic},
        {"magic alone", "P6", error("truncated image header")},
        {"no height", "P6 2", error("truncated image header")},
        {"no maxval", "P6 2 2", error("truncated image header")},
        {"no raster at all", "P6 1 1 255", error("truncated image header")},
        {"truncated raw raster", "P6 2 2 255\n" + std::string(11, 'x'), kTruncated},
        {"truncated raw raster, last pixel short", "P6 1 1 255\n" + hex("FF 00"), kTruncated},
        {"truncated plain raster", "P3 2 1 255 1 2 3 4 5", kTruncated},
        {"truncated raw bitmap", "P4 9 2\n" + hex("00 00 00"), kTruncated},
        {"truncated plain bitmap", "P1 3 1 0 1", kTruncated},
        {"truncated grey raster", "P5 3 1 255\nab", kTruncated},
        {"16-bit raster", "P6 1 1 65535\n" + hex("00 01 00"), kColourRange},
        {"missing whitespace after maxval", "P6 1 1 255abc", error("malformed image header: junk after the maxval")},
        {"negative width", "P6 -1 1 255\n", error("malformed image header: junk where the width belongs")},
        {"signed height", "P6 1 +1 255\n", error("malformed image header: junk where the height belongs")},
        {"word for maxval", "P6 1 1 max\n", error("malformed image header: junk where the maxval belongs")},
        {"decimal width", "P6 1.5 1 255\n", error("malformed image header: junk after the width")},
        {"width 0", "P6 0 1 255\n", error("image width is zero")},
        {"height 0", "P6 1 0 255\n", error("image height is zero")},
        {"product over 32 bits", "P6 65536 65536 255\n", kTooLarge},
        {"product over 64 bits", "P6 2147483647 2147483647 255\nxyz", kTooLarge},
        {"width beyond any integer", "P6 99999999999999999999999999 1 255\n", error("image width out of range")},
        {"2049 columns", "P6 2049 1 255\n", kTooLarge},
        {"32768 rows", "P6 1 32768 255\n", kTooLarge},
        {"huge size claimed, few bytes", "P6 2000000000 2000000000 255\nabc", kTooLarge},
        {"size checked before colour range", "P6 4000 1 65535\n", kTooLarge},
        {"largest size claimed, few bytes", "P6 2048 32767 255\nabc", kTruncated},
        {"maxval 0", "P6 1 1 0\n", error("maxval is zero")},
        {"maxval 65536", "P6 1 1 65536\n", error("maxval above 65535")},
        {"maxval 256", "P6 1 1 256\n" + hex("00 00 00 00 00 00"), kColourRange},
        {"8-bit sample above maxval", "P6 2 1 100\n" + hex("64 64 64 00 65 00"), kAboveMaxval},
        {"8-bit sample above maxval in the first pixel", "P6 1 1 9\n" + hex("0A 00 00"), kAboveMaxval},
        {"plain sample above maxval", "P3 1 1 7 1 2 8", kAboveMaxval},
        {"grey sample above maxval", "P5 2 1 3\n" + hex("03 04"), kAboveMaxval},
        {"plain grey sample above maxval", "P2 1 1 3 4", kAboveMaxval},
        {"junk in plain raster", "P3 1 1 255 1 2 three", error("malformed image raster: junk where a sample belongs")},
        {"junk in plain bitmap", "P1 2 1 0 x", error("malformed image raster: junk where a bit belongs")},
    };
    // The case name goes along as a label, so that a failure can be traced to its row in the
    // table.
    for (const Bad& c : cases) test_support::expect_refusal(run({}, c.input), c.err, c.name);
}

// No expected output is stored: same_as is written as a raw PPM and converted too, and the two
// conversions must agree. Changes to the printer output therefore leave this table alone.
struct Odd {
    const char* name;
    std::string input;
    test_support::Image same_as;  // the image it must convert like
};

TEST(HostileInput, OddButValidImagesConvertExactly) {
    using test_support::Image;
    using test_support::Pixel;
    // These samples are themselves whitespace and '#'. One whitespace byte ends the header and the
    // next byte is already a sample; a reader that skipped further blanks or a comment there would
    // swallow pixels.
    const Image ws{2, 1, 255, {{' ', '\n', '#'}, {'\t', '\r', '#'}}};
    const Image two{2, 1, 255, {{1, 2, 3}, {4, 5, 6}}};
    // Hex 64 00 32 is 100, 0, 50, so the first sample sits exactly at the maxval and must still be
    // accepted.
    const Image odd_maxval{2, 1, 100, {{100, 0, 50}, {1, 2, 3}}};
    // In a bitmap 1 is black. A0 FF is 10100000 11111111, and nine columns take the first byte and
    // the top bit of the second: 1 0 1 0 0 0 0 0 1. The other seven set bits are padding and must
    // not show up as pixels.
    const Image bits{
        9, 1, 1, {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}}};
    const Odd cases[] = {
        {"raster starts with whitespace and #", "P6 2 1 255\n \n#\t\r#", ws},
        {"comments between every token", "P6#a\n2#b\n#c\n1#d\n255#e\n" + hex("01 02 03 04 05 06"), two},
        {"very long comment", "P6\n#" + std::string(300000, 'x') + "\n2 1 255\n" + hex("01 02 03 04 05 06"), two},
        {"tabs and carriage returns", "P6\t2\r1\r\n255\r" + hex("01 02 03 04 05 06"), two},
        {"plain without final newline", "P3 2 1 255 1 2 3 4 5 6", two},
        {"plain with comments in the raster", "P3 2 1 255 1 2 # note\n 3 4 5 6\n", two},
        {"maxval 100", "P6 2 1 100\n" + hex("64 00 32 01 02 03"), odd_maxval},
        {"bitmap padding bits set", "P4 9 1\n" + hex("A0 FF"), bits},
        {"plain bitmap digits run together", "P1 9 1 101000001", bits},
        {"second image ignored", "P6 2 1 255\n" + hex("01 02 03 04 05 06") + "P6 1 1 255\nxyz", two},
        {"junk after the image ignored", "P3 2 1 255 1 2 3 4 5 6 junk", two},
    };
    for (const Odd& c : cases) {
        const RunResult odd = run({}, c.input);
        const RunResult plain = run({}, test_support::raw_ppm(c.same_as));
        // The reference run has to succeed first; two runs that failed alike would otherwise
        // compare as equal.
        ASSERT_EQ(plain.status, 0) << c.name;
        EXPECT_EQ(odd.status, 0) << c.name << ": " << odd.err;
        EXPECT_EQ(odd.out, plain.out) << c.name;
        // The messages must match as well, so the odd form reports the same colour count as the
        // plain one.
        EXPECT_EQ(odd.err, plain.err) << c.name;
    }
}

// A directory can be opened for reading and fails at the first read, hence "error reading" for it
// and "cannot open" for a missing path. An empty argument counts as a file name, not as a request
// for standard input.
TEST(HostileInput, FilesThatCannotBeRead) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"/nonexistent/image.ppm"}, error("cannot open '/nonexistent/image.ppm': No such file or directory")},
        {{"/tmp"}, error("error reading '/tmp': Is a directory")},
        {{"/"}, error("error reading '/': Is a directory")},
        {{""}, error("cannot open '': No such file or directory")},
    };
    // A valid image waits on standard input, so falling back to it would give a successful
    // conversion and fail the test.
    for (const auto& [args, err] : cases) test_support::expect_refusal(run(args, "P6 1 1 255\nabc"), err, args[0]);
}

TEST(HostileInput, UnreadableFileAsAnotherUser) {
    // An array rather than a pointer to a literal, because mkstemp writes the chosen name over the
    // X's.
    char path[] = "/tmp/pclraster-unreadable-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    // The header is 11 bytes and its one pixel 3, which makes 14: a complete image, so the
    // permission is the sole reason to refuse it.
    ASSERT_EQ(::write(fd, "P6 1 1 255\nabc", 14), 14);
    ::close(fd);
    ::chmod(path, 0);
    RunOptions options;
    std::string program = test_support::pclraster_path();
    char dir[] = "/tmp/pclraster-program-XXXXXX";
    if (::geteuid() == 0) {
        // As nobody (root would read the file anyway), from a copy of the
        // program that nobody can run: the build may be in a private home.
        options.user = 65534;
        // mkdtemp creates the directory with mode 0700, so it has to be opened up before another
        // user can reach the program inside.
        ASSERT_NE(::mkdtemp(dir), nullptr);
        ::chmod(dir, 0755);
        program = std::string(dir) + "/pclraster";
        std::ifstream from(test_support::pclraster_path(), std::ios::binary);
        // The stream is a temporary and closes at the end of this statement. The copy must be
        // complete and no longer open for writing before it is run, or the system refuses to
        // execute it.
        std::ofstream(program, std::ios::binary) << from.rdbuf();
        ::chmod(program.c_str(), 0755);
    }
    const RunResult r = test_support::run_program(program, {path}, options);
    // The files go before the checks, so a skip or a failed expectation leaves nothing behind.
    std::remove(path);
    // A user set here means that program names the temporary copy. Otherwise it is still the path
    // of the built program, which must not be deleted.
    if (options.user >= 0) {
        std::remove(program.c_str());
        ::rmdir(dir);
    }
    // By shell convention 126 and 127 stand for a command that could not be executed or found;
    // that says nothing about how the program treats the file.
    if (r.status == 126 || r.status == 127) GTEST_SKIP() << "the program cannot be run as another user here";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, error("cannot open '" + std::string(path) + "': Permission denied"));
}

TEST(HostileInput, StandardStreamsThatFail) {
    RunOptions full;
    // Writes to /dev/full fail with "No space left on device", which imitates a full disk without
    // filling one.
    full.stdout_path = "/dev/full";
    const RunResult r = run({}, "P6 1 1 255\nabc", full);
    EXPECT_EQ(r.status, 1);
    // The colour count still appears, since the image is read and counted before output fails; the
    // error follows it on a line of its own.
    EXPECT_EQ(r.err, "(Computing colormap...  Done.  1 colors found.)\n" +
                         error("error writing output: No space left on device"));
    RunOptions closed;
    // Reading a closed descriptor gives EBADF. It must be reported as a read error and not be
    // taken for empty input, which has a message of its own.
    closed.close_stdin = true;
    const RunResult c = run({}, "", closed);
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.out, "");
    EXPECT_EQ(c.err, error("error reading standard input: Bad file descriptor"));
}

TEST(HostileInput, MemoryStaysBoundedByTheAcceptedImage) {
#ifdef PCLRASTER_SANITIZED
    GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#else
    RunOptions limited;
    // 256 MiB. The largest accepted size, 2048 x 32767, comes to about 192 MiB at three bytes a
    // pixel.
    limited.address_space_limit = 256L << 20;
    // The claimed size has to be refused from the header alone: memory for that many pixels could
    // not be had under this limit, and the message would then differ.
    const RunResult huge = run({}, "P6 2147483647 2147483647 255\nabc", limited);
    EXPECT_EQ(huge.status, 1);
    EXPECT_EQ(huge.err, kTooLarge);
    // This size is within the limits, so the reader goes on to the raster and finds it short.
    // Under the 64 MiB of MemoryThatRunsOut the same bytes fail on allocation instead.
    const RunResult claim = run({}, "P6 2048 32767 255\nabc", limited);
    EXPECT_EQ(claim.status, 1);
    EXPECT_EQ(claim.err, kTruncated);
    // The largest accepted image converts under the same limit:
    // EndToEnd.LargestImageIsAcceptedWithinBoundedMemory.
#endif
}

TEST(HostileInput, OnePageHeldAtATime) {
#ifdef PCLRASTER_SANITIZED
    GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#else
    // A stream whose pages grow, 10200 pixels wide: the second page alone
    // takes 233 MiB as the profile holds it, the two together 292 MiB. The
    // first page's memory is given back before the second page's is taken,
    // so the stream converts in memory for the largest page.
    const auto bitmap = [](int rows) {
        // A row of 10200 bits is 1275 whole bytes, without padding. The byte 0xAA alternates black
        // and white, which gives the two colours expected below.
        return "P4\n10200 " + std::to_string(rows) + "\n" +
               std::string(std::size_t{1275} * static_cast<std::size_t>(rows), '\xAA');
    };
    RunOptions limited;
    // Chosen between the two figures above: 270 MiB is enough for the second page by itself but
    // not for both. Changing the page sizes means choosing this limit anew.
    limited.address_space_limit = 270L << 20;
    limited.input = bitmap(2000) + bitmap(8000);
    const RunResult r = test_support::run_program(test_support::pclraster_path(), {"-pcl5c"}, limited);
    EXPECT_EQ(r.status, 0) << r.err;
    // One count line per page shows that both pages were converted. Without -pcl5c this width
    // would be refused, as the case of 2049 columns shows.
    EXPECT_EQ(r.err,
              "(Computing colormap...  Done.  2 colors found.)\n(Computing colormap...  Done.  2 colors found.)\n");
#endif
}

TEST(HostileInput, MemoryThatRunsOut) {
#ifdef PCLRASTER_SANITIZED
    GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#else
    // An image that needs more than the process may have is refused, not
    // half converted; so is a job too large to hold for pcldecode.
    RunOptions small;
    // 64 MiB is less than what either case needs: about 192 MiB for the image at three bytes a
    // pixel, and 96 MiB for the job.
    small.address_space_limit = 64L << 20;
    test_support::expect_refusal(run({}, "P6 2048 32767 255\nabc", small), error("can't allocate space for image"),
                                 "image");
    small.input = std::string(std::size_t{96} << 20, 'x');
    test_support::expect_refusal(test_support::run_program(test_support::pcldecode_path(), {}, small),
                                 "pcldecode: out of memory\n", "job");
#endif
}

}  // namespace
