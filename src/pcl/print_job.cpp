#include "pcl/print_job.hpp"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "base/present.hpp"
#include "pcl/photo_rules.hpp"
#include "pcl/raster_plan.hpp"
#include "pixmap/ppm_reader.hpp"
#include "pixmap/rgb_rows.hpp"

namespace pcl {

namespace {
// Progress is told every this many rows, as CUPS's raster filters tell it.
constexpr std::uint32_t kProgressRows = 128;
}  // namespace

PrintJob::PrintJob(base::Output& out, const PrinterProfile& printer, PageSource source, base::JobEvents& events,
                   const base::StopToken& stop, Copies copies)
    : writer_(out, printer, stop, source == PageSource::document, copies),
      events_(events),
      stop_(stop),
      copies_(copies.count) {}

void PrintJob::start_page(const PageRequest& request, const PageSize& size, bool read_again) {
    check_page(request, size);
    ++pages_;
    events_.page_started(pages_);
    request_ = request;
    cols_ = size.cols;
    rows_ = size.rows;
    started_ = 0;
    builder_.reset();
    pixmap::ImageLimits limits = page_limits(request);
    // Read again, a page of 8-bit samples past a palette holds nothing: its
    // samples are the rows of its direct colour as they come. (Samples of
    // another maxval, scaled as they are held, are held: scaling them again
    // would cost more than the memory saves.)
    limits.read_again = read_again && request.source == PageSource::image && size.maxval == 255;
    if (limits.read_again) limits.palette_colours = largest_palette(request.printer->full_palette);
    builder_.emplace(static_cast<std::int32_t>(size.cols), static_cast<std::int32_t>(size.rows), size.maxval, limits,
                     std::move(spare_));
}

std::uint8_t* PrintJob::next_row() {
    stop_.check();
    if (++started_ % kProgressRows == 0) {
        events_.page_progress(pages_, static_cast<int>(std::uint64_t{100} * started_ / rows_));
    }
    return base::present(builder_, "a row before its page").row_buffer();
}

void PrintJob::push_row() { base::present(builder_, "a row before its page").add_row(); }

void PrintJob::push_row(const std::uint8_t* rgb) {
    std::copy_n(rgb, 3 * cols_, next_row());
    push_row();
}

void PrintJob::push_grey_row(const std::uint8_t* grey) {
    pixmap::expand_grey(grey, cols_, next_row());
    push_row();
}

// A page that goes at a lower resolution when it is a photograph is
// measured. A page of samples (over 1024 colours) is looked at tile by tile,
// its photographs sent apart from the rest; another is a photograph when
// over half its pixels are unlike their neighbours.
PageSettings PrintJob::settings_of(const pixmap::Image& image) const {
    const PageRequest& request = base::present(request_, "a page's settings before its request");
    if (!measures_photographs(request, image.colour_count)) {
        return page_settings(request, image.cols, image.rows, false);
    }
    if (image.holds_samples) {
        const PhotoMap photos = find_photographs(image, photo_tile(static_cast<int>(request.resolution)));
        return page_settings(request, image.cols, image.rows, photos);
    }
    return page_settings(request, image.cols, image.rows, pixmap::busy_fraction(image) > kPhotographicShare);
}

void PrintJob::end_page(pixmap::SamplesAgain* again) {
    // A page that ends before its last row was cut short where it came from
    // (a client that stopped sending).
    if (started_ < rows_) base::fail(base::Message::page_truncated, {std::to_string(pages_)});
    pixmap::Image image = std::move(base::present(builder_, "a page ended before it began")).finish();
    builder_.reset();
    events_.counting_colours(pages_);
    if (image.too_many_colours) base::fail(base::Message::too_many_colours);
    events_.colours_counted(pages_, image.colour_count);
    if (image.samples_read_again && again == nullptr) throw std::logic_error("a page read again without its rows");
    image.again = again;
    writer_.page(settings_of(image), image);
    spare_ = std::move(image.pixels);
    events_.page_done(pages_, copies_);
}

namespace {

// An image's rows read again from the file they came from, from its first
// row's place (8-bit samples, as the page would hold them); the file is left
// where the image ends.
class RowsAgain final : public pixmap::SamplesAgain {
public:
    RowsAgain(base::Input& input, pixmap::PpmRows& rows, std::uint64_t first_row)
        : input_(input), rows_(rows), first_row_(first_row), row_(3 * static_cast<std::size_t>(rows.cols()) + 1) {}
    RowsAgain(const RowsAgain&) = delete;
    RowsAgain& operator=(const RowsAgain&) = delete;

    const std::uint8_t* row(std::size_t y) override {
        if (!end_) {
            end_ = input_.offset();
            if (!end_) throw std::logic_error("rows read again from input that cannot be");
            input_.seek(first_row_);
        }
        for (; next_ <= y; ++next_) rows_.read_row(row_.data());
        return row_.data();
    }
    // Back where the image ends, when its rows were read again.
    void done() {
        if (end_) input_.seek(*end_);
    }

private:
    base::Input& input_;
    pixmap::PpmRows& rows_;
    std::uint64_t first_row_;
    std::vector<std::uint8_t> row_;
    std::size_t next_ = 0;               // the next row the file gives
    std::optional<std::uint64_t> end_;  // where the image ends, once read again
};

}  // namespace

// Checked from the header, before any pixel is held; samples of two bytes
// come scaled to 0-255. An image of a file is read twice when it has too
// many colours for a palette (PrintJob::start_page): once to count them,
// once as it is written, so that none of its samples is held.
void print_image(base::Input& input, const PageRequest& request, PrintJob& job) {
    pixmap::PpmReader reader(input);
    const pixmap::ImageHeader& h = reader.header();
    const auto cols = static_cast<std::uint32_t>(h.cols), height = static_cast<std::uint32_t>(h.rows);
    check_page(request, {cols, height, h.maxval});
    pixmap::PpmRows rows(reader);
    const std::optional<std::uint64_t> first_row =
        request.source == PageSource::image ? input.offset() : std::optional<std::uint64_t>();
    job.start_page(request, {cols, height, rows.maxval()}, first_row.has_value());
    for (std::int32_t y = 0; y < h.rows; ++y) {
        rows.read_row(job.next_row());
        job.push_row();
    }
    if (!first_row) {
        job.end_page();
        return;
    }
    RowsAgain again(input, rows, *first_row);
    job.end_page(&again);
    again.done();
}

}  // namespace pcl
