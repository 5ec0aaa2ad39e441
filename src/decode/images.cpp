/*
 * Decodes a job's raster images in two passes over the same bytes. The first gathers each image's
 * size and largest value into a list of pages; the second decodes again and hands each image,
 * expanded to samples, to a target. The passes are matched only by the order of the images, so the
 * pages given to the second must come from the first pass over that same job.
 */
#include "decode/images.hpp"

#include <optional>
#include <string>

#include "base/failure.hpp"
#include "base/present.hpp"
#include "decode/pixels.hpp"
#include "decode/raster_decoder.hpp"
#include "pixmap/ppm_writer.hpp"

namespace decode {

namespace {

// The check: each image's size and maxval.
class PageFinder : public RasterSink {
public:
    bool wants_rows() const override { return true; }
    void row(const RasterImage& image, std::span<const std::uint8_t> bytes, std::size_t index, bool repeats) override {
        if (index == 0) largest_.start(image);
        // A repeated row holds values already counted, so it cannot raise the largest.
        if (!repeats) largest_.add_row(image, bytes);
    }
    void end_image(const RasterImage& image, std::size_t rows) override {
        // The row count and maxval are settled only once the last row is in, yet a PPM header
        // needs both ahead of the samples; hence a pass of its own.
        pages_.push_back({image.width, static_cast<std::int32_t>(rows), largest_.maxval(image)});
    }
    std::vector<Page> pages() && { return std::move(pages_); }

private:
    LargestValue largest_;
    std::vector<Page> pages_;
};

// The writing: each image begun before its first row, then its rows.
class ImageWriter : public RasterSink {
public:
    ImageWriter(std::span<const Page> pages, ImageTarget& target) : pages_(pages), target_(target) {}
    bool wants_rows() const override { return true; }
    void row(const RasterImage& image, std::span<const std::uint8_t> bytes, std::size_t index, bool repeats) override {
        if (index == 0) {
            // Not range-checked: pages_ must have an entry for each image that the decoder
            // reports.
            const Page& page = pages_[next_];
            target_.begin(page, static_cast<int>(next_) + 1);
            // Built anew for each image, since the format and maxval can differ from one to the
            // next.
            expander_.emplace(image, page.maxval);
        }
        // samples_ is a view, not a copy. A repeated row skips the expansion and sends the view
        // from the last expanded row again.
        if (!repeats) samples_ = base::present(expander_, "a row before its image").expand(bytes);
        target_.row(samples_);
    }
    void end_image(const RasterImage&, std::size_t) override {
        target_.end();
        ++next_;
    }

private:
    std::span<const Page> pages_;
    ImageTarget& target_;
    std::size_t next_ = 0;
    std::optional<PixelExpander> expander_;
    std::span<const std::uint8_t> samples_;
};

}  // namespace

void PpmStream::begin(const Page& page, int) { pixmap::write_ppm_header(out_, page.cols, page.rows, page.maxval); }

void PpmStream::row(std::span<const std::uint8_t> samples) { out_.put_bytes(samples.data(), samples.size()); }

std::vector<Page> find_pages(std::span<const std::uint8_t> job, JobProgress* progress) {
    PageFinder finder;
    const RasterTotals totals = decode_raster(job, finder, progress);
    // Both truncation checks come before the empty check, so a job cut off before its first image
    // is complete is reported as cut off, not as having no image.
    if (totals.ends_in_raster) base::fail(base::Message::job_ends_in_raster, {std::to_string(job.size())});
    if (totals.ends_in_pjl_job) base::fail(base::Message::job_ends_in_pjl_job, {std::to_string(job.size())});
    std::vector<Page> pages = std::move(finder).pages();
    if (pages.empty()) base::fail(base::Message::no_raster_image);
    return pages;
}

void write_images(std::span<const std::uint8_t> job, std::span<const Page> pages, ImageTarget& target,
                  JobProgress* progress) {
    // The totals are ignored here: a truncated job is refused by find_pages, not by this pass.
    ImageWriter writer(pages, target);
    decode_raster(job, writer, progress);
}

void write_images(std::span<const std::uint8_t> job, std::span<const Page> pages, base::Output& out,
                  JobProgress* progress) {
    PpmStream ppm(out);
    write_images(job, pages, ppm, progress);
}

void write_images(std::span<const std::uint8_t> job, base::Output& out, JobProgress* progress) {
    // find_pages returns before the writing starts, so a refusal leaves `out` untouched. Its
    // temporary vector lives until the whole call ends, which keeps the span over it valid.
    write_images(job, find_pages(job, progress), out, progress);
}

}  // namespace decode
