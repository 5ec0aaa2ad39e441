/*
 * Turns a job's pages or sheets into numbered PNG files, holding one row of output at a time. Both
 * entry points check the pattern, then hand a single PngFiles object to the code that walks the
 * job and calls it back. For each image the calls must run begin, row for each row from the top,
 * then end, since they share one open file and one pair of libpng structures. The header goes out
 * in begin, so the page's size and maxval must be final by then.
 */
#include "decode/png_pages.hpp"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "decode/sheets.hpp"

namespace decode {

namespace {

[[noreturn]] void cannot_write(const std::string& name, const std::string& reason) {
    base::fail(base::Message::cannot_write_file, {name, reason});
}

// The file of page `number`: the pattern with its number for "%d".
std::string file_of(const std::string& pattern, int number) {
    const std::size_t at = pattern.find("%d");
    // Relies on check_png_pattern having run, as a missing "%d" is not handled here. For example,
    // "page-%d.png" with number 3 gives "page-3.png".
    return pattern.substr(0, at) + std::to_string(number) + pattern.substr(at + 2);
}

// Writes images into PNG files. libpng reports errors by a long jump: each
// call into it is made where one can land, and the failure is raised after.
class PngFiles : public ImageTarget {
public:
    explicit PngFiles(std::string pattern) : pattern_(std::move(pattern)) {}
    // Frees what an image abandoned between begin and end still holds; its partial file stays on
    // disk.
    ~PngFiles() override { finish(); }

    void begin(const Page& page, int number) override {
        name_ = file_of(pattern_, number);
        file_ = std::fopen(name_.c_str(), "wb");
        if (file_ == nullptr) cannot_write(name_, base::system_reason(errno));
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        info_ = png_ != nullptr ? png_create_info_struct(png_) : nullptr;
        // Covers both failures, since info_ is also null when png_ could not be created.
        if (info_ == nullptr) fail_png();
        maxval_ = page.maxval;
        wide_ = page.maxval > 255;
        // Samples above 255 are scaled to 16 bits; a maxval below 255 to 8.
        if (!wide_ && maxval_ != 255) scaled_.resize(3 * static_cast<std::size_t>(page.cols));
        if (wide_) scaled_.resize(6 * static_cast<std::size_t>(page.cols));
        if (setjmp(png_jmpbuf(png_)) != 0) fail_png();
        png_init_io(png_, file_);
        png_set_IHDR(png_, info_, static_cast<png_uint_32>(page.cols), static_cast<png_uint_32>(page.rows),
                     wide_ ? 16 : 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png_, info_);
    }

    void row(std::span<const std::uint8_t> samples) override {
        const std::uint8_t* out = scale(samples);
        // The jump point set in begin is dead once begin returns, so each method sets its own
        // before calling libpng.
        if (setjmp(png_jmpbuf(png_)) != 0) fail_png();
        png_write_row(png_, out);
    }

    void end() override {
        if (setjmp(png_jmpbuf(png_)) != 0) fail_png();
        png_write_end(png_, info_);
        release_png();
        // The file is whole only once it is closed.
        if (std::fclose(std::exchange(file_, nullptr)) != 0) cannot_write(name_, base::system_reason(errno));
    }

private:
    // The row's samples on the PNG's scale: 8 or 16 bits at full range.
    const std::uint8_t* scale(std::span<const std::uint8_t> samples) {
        if (scaled_.empty()) return samples.data();
        if (!wide_) {
            // Adding half of maxval rounds to the nearest value: with maxval 100, sample 50 gives
            // (12750 + 50) / 100 = 128, and 100 gives 255.
            for (std::size_t i = 0; i < samples.size(); ++i)
                scaled_[i] = static_cast<std::uint8_t>((samples[i] * 255u + maxval_ / 2) / maxval_);
            return scaled_.data();
        }
        for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
            const unsigned v = static_cast<unsigned>(samples[i] << 8 | samples[i + 1]);
            // The largest case, 65535 * 65535 + 32767, still fits in 32 unsigned bits. With maxval
            // 1023, 512 becomes 32800, stored as bytes 0x80 and 0x20.
            const unsigned s = (v * 65535u + maxval_ / 2) / maxval_;
            scaled_[i] = static_cast<std::uint8_t>(s >> 8);
            scaled_[i + 1] = static_cast<std::uint8_t>(s);
        }
        return scaled_.data();
    }

    [[noreturn]] void fail_png() {
        // Resources go first because cannot_write does not return; name_ survives for the message.
        finish();
        cannot_write(name_, "the PNG library failed");
    }

    void release_png() {
        if (png_ != nullptr) png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr);
        png_ = nullptr;
        info_ = nullptr;
    }
    // May run repeatedly, as released members are nulled. The result of closing is ignored here,
    // unlike in end.
    void finish() {
        release_png();
        if (file_ != nullptr) std::fclose(std::exchange(file_, nullptr));
    }

    std::string pattern_;
    std::string name_;
    std::FILE* file_ = nullptr;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    std::uint32_t maxval_ = 255;
    bool wide_ = false;
    std::vector<std::uint8_t> scaled_;
};

}  // namespace

void check_png_pattern(const std::string& pattern) {
    const std::size_t at = pattern.find("%d");
    // The missing "%d" is tested first, so at + 2 is a real position in the second test. "%d-%d"
    // fails the second test and "%%d" the third.
    if (at == std::string::npos || pattern.find('%', at + 2) != std::string::npos || pattern.find('%') != at) {
        base::fail(base::Message::png_pattern, {pattern});
    }
}

void write_png_pages(std::span<const std::uint8_t> job, const std::string& pattern, JobProgress* progress) {
    // Checked before the job is walked, so a bad pattern is refused without that work.
    check_png_pattern(pattern);
    const std::vector<Page> pages = find_pages(job, progress);
    PngFiles files(pattern);
    write_images(job, pages, files, progress);
}

void write_png_sheets(std::span<const std::uint8_t> job, int dpi, const std::string& pattern, JobProgress* progress) {
    check_png_pattern(pattern);
    PngFiles files(pattern);
    write_sheets(job, dpi, files, progress);
}

}  // namespace decode
