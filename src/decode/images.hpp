// The job's images, one per raster graphics block: as a stream of raw PPMs,
// or to any other target a row at a time (PNG files, png_pages.hpp). The
// job is decoded twice: once to check it and size the images, once to
// write them, so that nothing is written for a malformed job and no image
// is held whole; commands are read one at a time in both passes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/output.hpp"
#include "decode/raster_decoder.hpp"

namespace decode {

// One image of the job: a raster graphics block with at least one row.
struct Page {
    std::int32_t cols = 0;
    std::int32_t rows = 0;
    std::uint32_t maxval = 0;  // holds every value of the image
};

// Where the images go, each from its size to its last row.
class ImageTarget {
public:
    virtual ~ImageTarget() = default;
    // Image `number` (from 1) begins.
    virtual void begin(const Page& page, int number) = 0;
    // One row: 3 samples a pixel, red, green, blue, of one byte or (maxval
    // above 255) two, high byte first.
    virtual void row(std::span<const std::uint8_t> samples) = 0;
    virtual void end() = 0;
};

// Images as raw PPMs, one after the other.
class PpmStream : public ImageTarget {
public:
    explicit PpmStream(base::Output& out) : out_(out) {}
    void begin(const Page& page, int number) override;
    void row(std::span<const std::uint8_t> samples) override;
    void end() override {}

private:
    base::Output& out_;
};

void write_images(std::span<const std::uint8_t> job, base::Output& out, JobProgress* progress = nullptr);

// The same in steps: checking a whole job and finding its images (refusing
// a malformed or truncated job, or one without any image), and writing the
// images a check found, as raw PPMs or to a target.
std::vector<Page> find_pages(std::span<const std::uint8_t> job, JobProgress* progress = nullptr);
void write_images(std::span<const std::uint8_t> job, std::span<const Page> pages, base::Output& out,
                  JobProgress* progress = nullptr);
void write_images(std::span<const std::uint8_t> job, std::span<const Page> pages, ImageTarget& target,
                  JobProgress* progress = nullptr);

}  // namespace decode
