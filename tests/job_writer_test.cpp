// The job writer: a page stopped part way (the job cancelled) sends the
// rest of its rows blank, ends its raster graphics and is ejected, and the
// job is closed after it; copies are the pages' bytes sent again, each copy
// of a two-sided document starting on a front.
#include "pcl/job_writer.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "base/stop.hpp"
#include "decode/images.hpp"
#include "pcl/print_job.hpp"
#include "pcl/printer_models.hpp"
#include "support/images.hpp"
#include "support/memory_streams.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::esc;

// An image of `colours` at maxval 255: its rows, each the row stored at its
// place in `stored_row`, and the stored rows' palette indices.
pixmap::Image palette_image(std::int32_t cols, std::vector<pixmap::Rgb> colours, std::vector<std::uint32_t> stored_row,
                            const std::vector<std::uint16_t>& indices) {
    pixmap::Image image;
    image.cols = cols;
    image.rows = static_cast<std::int32_t>(stored_row.size());
    image.maxval = 255;
    image.colour_count = static_cast<int>(colours.size());
    image.colours = std::move(colours);
    image.pixels = base::MappedMemory(indices.size() * sizeof(std::uint16_t));
    std::copy(indices.begin(), indices.end(), static_cast<std::uint16_t*>(image.pixels.data()));
    image.stored_row = std::move(stored_row);
    return image;
}

// A 2 x 3 image of red and white, white first seen in its last row.
pixmap::Image red_and_white() {
    return palette_image(2, {pixmap::pack_rgb(255, 0, 0), pixmap::pack_rgb(255, 255, 255)}, {0, 1, 2},
                         {0, 0, 0, 0, 0, 1});
}

// The job a stopped page of `image` leaves: its job's stop asked for before
// the page.
std::string job_of_a_stopped_page(const pcl::PrinterProfile& printer, const pixmap::Image& image) {
    test_support::CapturedOutput job;
    base::StopToken stop;
    try {
        pcl::JobWriter writer(job.output(), printer, stop);
        stop.request();
        writer.page(pcl::PageSettings{}, image);
    } catch (const base::Failure&) {
        return job.written();  // the writer, gone out of scope, closed the job
    }
    return "the page was not stopped";
}

std::string decoded(const std::string& job) {
    test_support::CapturedOutput images;
    decode::write_images(std::span(reinterpret_cast<const std::uint8_t*>(job.data()), job.size()), images.output());
    return images.bytes();
}

TEST(JobWriter, AStoppedPageIsEndedBlankEjectedAndTheJobClosed) {
    const test_support::Pixel white{255, 255, 255};
    const std::string blank = test_support::raw_ppm({2, 3, 255, std::vector<test_support::Pixel>(6, white)});
    const std::string pcl5c = job_of_a_stopped_page(pcl::kPcl5c, red_and_white());
    const std::string end = esc("ESC*rC") + "\f" + esc("ESCEESC%-12345X");
    ASSERT_GT(pcl5c.size(), end.size());
    EXPECT_EQ(pcl5c.substr(pcl5c.size() - end.size()), end);
    EXPECT_EQ(decoded(pcl5c), blank);  // no row of the image, and white where it was not sent
    const std::string paintjet = job_of_a_stopped_page(pcl::kPaintJetXl, red_and_white());
    ASSERT_GT(paintjet.size(), 4u);
    EXPECT_EQ(paintjet.substr(paintjet.size() - 4), esc("ESC*rC"));
    EXPECT_EQ(decoded(paintjet), blank);
    // In direct colour white is the image's maxval in each primary.
    std::vector<pixmap::Rgb> colours;
    std::vector<std::uint16_t> indices;
    for (std::uint16_t i = 0; i < 300; ++i) {
        colours.push_back(pixmap::pack_rgb(i % 16, i / 16 % 16, i / 256));
        indices.push_back(i);
    }
    pixmap::Image deep = palette_image(300, colours, {0}, indices);
    deep.maxval = 15;
    const test_support::Pixel white_of_15{15, 15, 15};
    EXPECT_EQ(decoded(job_of_a_stopped_page(pcl::kPcl5c, deep)),
              test_support::raw_ppm({300, 1, 15, std::vector<test_support::Pixel>(300, white_of_15)}));
}

// A page of a photograph in a block of its own stopped before its first
// row: the photograph's block is sent blank, in white, and ended, the page
// ejected and the job closed; the rest of the page is not sent.
TEST(JobWriter, AStoppedPageOfPhotographsIsEndedBlankToo) {
    pixmap::Image image;
    image.cols = 64;
    image.rows = 32;
    image.maxval = 255;
    image.colour_count = 4096;
    image.holds_samples = true;
    image.pixels = base::MappedMemory(std::size_t{64} * 32 * 3);
    for (std::size_t i = 0; i < std::size_t{64} * 32 * 3; ++i) {
        static_cast<std::uint8_t*>(image.pixels.data())[i] = static_cast<std::uint8_t>(i * 7);
    }
    for (std::uint32_t y = 0; y < 32; ++y) image.stored_row.push_back(y);
    pcl::PageSettings settings;
    settings.resolution = 600;
    settings.placement = pcl::Placement{{2, 0, 0}, 0, 0};
    settings.photo_reduction = 2;
    settings.photo_blocks.push_back({0, 0, {0, 0, 32, 32}});
    test_support::CapturedOutput job;
    base::StopToken stop;
    bool stopped = false;
    try {
        pcl::JobWriter writer(job.output(), pcl::kPcl5c, stop);
        stop.request();
        writer.page(settings, image);
    } catch (const base::Failure&) {
        stopped = true;
    }
    ASSERT_TRUE(stopped);
    const std::string end = esc("ESC*rC") + "\f" + esc("ESCEESC%-12345X");
    const std::string written = job.written();
    ASSERT_GT(written.size(), end.size());
    EXPECT_EQ(written.substr(written.size() - end.size()), end);
    const test_support::Pixel white{255, 255, 255};
    EXPECT_EQ(decoded(written), test_support::raw_ppm({16, 16, 255, std::vector<test_support::Pixel>(256, white)}));
}

// Copies the job makes itself keep the document's pages: past the store's
// bound, or when its file (in $TMPDIR) cannot be made, the job fails saying
// why, and still ends its page, ejects it, resets the printer and closes
// the job, so that the printer does not swallow the next job.
TEST(JobWriter, CopiesThatCannotBeKeptEndTheJobProperly) {
    const pixmap::Image image = red_and_white();
    const std::string end = esc("ESC*rC") + "\f" + esc("ESCEESC%-12345X");
    const char* const had_tmpdir = std::getenv("TMPDIR");
    const std::string tmpdir = had_tmpdir != nullptr ? had_tmpdir : "";
    const struct {
        const char* name;
        pcl::StoreBounds bounds;
        const char* tmpdir;
        std::string failure;
    } cases[] = {
        {"past the store's bound",
         {16, 40},
         nullptr,
         "the pages kept for the copies would pass 0 MB: print fewer pages or copies in one job"},
        {"no folder for its file",
         {16, 1 << 20},
         "/nonexistent-folder",
         "cannot keep the pages for the copies: its temporary file: No such file or directory"},
    };
    for (const auto& c : cases) {
        if (c.tmpdir != nullptr) ::setenv("TMPDIR", c.tmpdir, 1);
        test_support::CapturedOutput job;
        base::StopToken stop;
        std::string failure;
        try {
            pcl::JobWriter writer(job.output(), pcl::kPcl5c, stop, false, pcl::Copies{2, true}, c.bounds);
            writer.page(pcl::PageSettings{}, image);
            writer.close();
        } catch (const base::Failure& f) {
            failure = f.what();
        }
        if (had_tmpdir != nullptr) {
            ::setenv("TMPDIR", tmpdir.c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        EXPECT_EQ(failure, c.failure) << c.name;
        const std::string written = job.written();
        ASSERT_GT(written.size(), end.size()) << c.name;
        EXPECT_EQ(written.substr(written.size() - end.size()), end) << c.name;
        EXPECT_EQ(decoded(written),
                  test_support::raw_ppm(
                      {2, 3, 255, {{255, 0, 0}, {255, 0, 0}, {255, 0, 0}, {255, 0, 0}, {255, 0, 0}, {255, 255, 255}}}))
            << c.name;
    }
}

// Makes private, in this process's own mount namespace, the nearest mount
// at or above `folder` (the root, or in a chroot /tmp), so that what is
// mounted below it stays in the namespace; false when none can be.
bool keep_mounts_below(const fs::path& folder) {
    for (fs::path at = folder;; at = at.parent_path()) {
        if (::mount(nullptr, at.c_str(), nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) return true;
        if (at == at.root_path() || at.empty()) return false;
    }
}

// A mount namespace of this process's own, where it may mount: root's, or
// for another user one in a user namespace of its own (where the machine
// allows them), as its root.
bool own_mount_namespace() {
    if (::geteuid() == 0) return ::unshare(CLONE_NEWNS) == 0;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    const auto put = [](const char* file, const std::string& text) {
        std::FILE* f = std::fopen(file, "w");
        if (f == nullptr) return false;
        const bool written = std::fputs(text.c_str(), f) >= 0;
        return std::fclose(f) == 0 && written;
    };
    return put("/proc/self/setgroups", "deny") && put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// A store whose file fills its disk: the job fails saying so and still
// ends properly. The disk is a tmpfs of one page, mounted in a mount
// namespace of a child of the test's own.
TEST(JobWriter, CopiesOnAFullDiskEndTheJobProperly) {
    const std::string end = esc("ESC*rC") + "\f" + esc("ESCEESC%-12345X");
    // 64 rows of 1024 pixels of noise (no delta row or PackBits saves
    // anything): some 8 KB to keep.
    std::vector<std::uint32_t> stored_row(64);
    std::vector<std::uint16_t> indices(1024 * 64);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint16_t>((i * 2654435761U) >> 31);
    for (std::uint32_t y = 0; y < 64; ++y) stored_row[y] = y;
    const pixmap::Image image =
        palette_image(1024, {pixmap::pack_rgb(0, 0, 0), pixmap::pack_rgb(255, 255, 255)}, stored_row, indices);
    const test_support::TempFolder folder("full-disk");
    const fs::path disk = folder.path();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!own_mount_namespace() || !keep_mounts_below(disk) ||
            ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4k") != 0) {
            ::_exit(77);
        }
        ::setenv("TMPDIR", disk.c_str(), 1);
        test_support::CapturedOutput job;
        base::StopToken stop;
        std::string failure;
        try {
            pcl::JobWriter writer(job.output(), pcl::kPcl5c, stop, false, pcl::Copies{2, true},
                                  pcl::StoreBounds{16, 1 << 20});
            writer.page(pcl::PageSettings{}, image);
            writer.close();
        } catch (const base::Failure& f) {
            failure = f.what();
        }
        const std::string written = job.written();
        const bool ended = written.size() > end.size() && written.substr(written.size() - end.size()) == end;
        std::fprintf(stderr, "failure: %s\n", failure.c_str());
        ::_exit(failure == "cannot keep the pages for the copies: its temporary file: No space left on device" && ended
                    ? 0
                    : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no tmpfs of the test's own: needs root or user namespaces, and a mount at or above "
                     << disk;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the job on a full disk did not fail saying so, or did not end properly";
}

// A page sent at a fraction of its resolution: each row sent is made of
// its own rows, the darkest of each cell, also where they repeat the row
// before them while the rows before those differ (a black row, then seven
// white: the second row sent at a quarter is white, not the first again),
// and where only their last row differs; the last cell of a width or height
// that does not divide is sent too.
TEST(JobWriter, APageSentAtAFractionIsMadeOfItsOwnRows) {
    const pixmap::Rgb black = pixmap::pack_rgb(0, 0, 0), white = pixmap::pack_rgb(255, 255, 255);
    const test_support::Pixel k{0, 0, 0}, w{255, 255, 255};
    struct Case {
        const char* name;
        int reduction;
        pixmap::Image image;
        test_support::Image sent;
    };
    const Case cases[] = {
        {"a black row, then seven white, at a quarter",
         4,
         palette_image(4, {black, white}, {0, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1}),
         {1, 2, 255, {k, w}}},
        {"three white rows, then a black one, at half",
         2,
         palette_image(2, {white, black}, {0, 0, 0, 1}, {0, 0, 1, 1}),
         {1, 2, 255, {w, k}}},
        {"three columns and three rows at half",
         2,
         palette_image(3, {white, black}, {0, 0, 1}, {0, 0, 0, 0, 0, 1}),
         {2, 2, 255, {w, w, w, k}}},
    };
    for (const Case& c : cases) {
        test_support::CapturedOutput job;
        base::StopToken stop;
        pcl::PageSettings settings;
        settings.reduction = c.reduction;
        {
            pcl::JobWriter writer(job.output(), pcl::kPcl5c, stop);
            writer.page(settings, c.image);
        }
        EXPECT_EQ(decoded(job.written()), test_support::raw_ppm(c.sent)) << c.name;
    }
}

// A page of direct colour (samples) of `cols` columns, its pixels row by
// row.
pixmap::Image samples_image(std::int32_t cols, const std::vector<test_support::Pixel>& pixels) {
    pixmap::Image image;
    image.cols = cols;
    image.rows = static_cast<std::int32_t>(pixels.size()) / cols;
    image.maxval = 255;
    image.colour_count = 4096;
    image.holds_samples = true;
    image.pixels = base::MappedMemory(pixels.size() * 3);
    auto* out = static_cast<std::uint8_t*>(image.pixels.data());
    for (const test_support::Pixel& p : pixels) {
        *out++ = static_cast<std::uint8_t>(p.r);
        *out++ = static_cast<std::uint8_t>(p.g);
        *out++ = static_cast<std::uint8_t>(p.b);
    }
    for (std::int32_t y = 0; y < image.rows; ++y) image.stored_row.push_back(static_cast<std::uint32_t>(y));
    return image;
}

// A draft cell of direct colour that holds a stroke (a primary that spans
// 128 or more across the cell) sends its darkest pixel, whichever primary
// spans it; any other cell its rounded average.
TEST(JobWriter, ADraftCellOfAStrokeSendsItsDarkestPixel) {
    using P = test_support::Pixel;
    const struct {
        const char* name;
        std::vector<P> cell;  // 2 x 2
        P sent;
    } cases[] = {
        {"red alone spans 128", {{0, 100, 100}, {128, 100, 100}, {128, 100, 100}, {128, 100, 100}}, {0, 100, 100}},
        {"red alone spans 127: no stroke", {{0, 100, 100}, {127, 100, 100}, {0, 100, 100}, {127, 100, 100}},
         {64, 100, 100}},
        {"blue alone spans 200", {{90, 90, 250}, {90, 90, 50}, {90, 90, 250}, {90, 90, 250}}, {90, 90, 50}},
        {"a grey cell: its rounded average", {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        test_support::CapturedOutput job;
        base::StopToken stop;
        pcl::PageSettings settings;
        settings.reduction = 2;
        settings.keep_strokes = true;
        {
            pcl::JobWriter writer(job.output(), pcl::kPcl5c, stop);
            writer.page(settings, samples_image(2, c.cell));
        }
        EXPECT_EQ(decoded(job.written()), test_support::raw_ppm({1, 1, 255, {c.sent}})) << c.name;
    }
}

// A page whose last row never comes (a client that stopped sending) is
// refused as cut short, never written.
TEST(PrintJob, APageEndedBeforeItsLastRowIsCutShort) {
    test_support::CapturedOutput job;
    base::StopToken stop;
    base::JobEvents events;
    pcl::PrintJob print(job.output(), pcl::kPcl5c, pcl::PageSource::document, events, stop);
    pcl::PageRequest request;
    request.printer = &pcl::kPcl5c;
    request.source = pcl::PageSource::document;
    request.page = 1;
    request.resolution = request.vertical_resolution = 300;
    print.start_page(request, {2, 3, 255});
    const std::uint8_t white[6] = {255, 255, 255, 255, 255, 255};
    print.push_row(white);
    std::string refusal;
    try {
        print.end_page();
    } catch (const base::Failure& f) {
        refusal = f.what();
    }
    EXPECT_EQ(refusal, "page 1: the raster stream ends before the page's last line");
}

}  // namespace
