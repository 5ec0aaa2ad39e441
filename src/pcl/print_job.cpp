#include "pcl/print_job.hpp"

#include <algorithm>
#include <utility>

#include "base/failure.hpp"
#include "base/present.hpp"
#include "pixmap/ppm_reader.hpp"
#include "pixmap/rgb_rows.hpp"

namespace pcl {

namespace {
// Progress is told every this many rows, as CUPS's raster filters tell it.
constexpr std::uint32_t kProgressRows = 128;
// A page whose pixels are more than this share unlike their left
// neighbours is photographic: a photograph is nearly all so, a page of text
// or drawings a small part.
constexpr double kPhotographicShare = 0.5;
}  // namespace

PrintJob::PrintJob(base::Output& out, const PrinterProfile& printer, PageSource source, base::JobEvents& events,
                   const base::StopToken& stop, Copies copies)
    : writer_(out, printer, stop, source == PageSource::document, copies),
      events_(events),
      stop_(stop),
      copies_(copies.count) {}

void PrintJob::start_page(const PageRequest& request, const PageSize& size) {
    check_page(request, size);
    ++pages_;
    events_.page_started(pages_);
    request_ = request;
    cols_ = size.cols;
    rows_ = size.rows;
    started_ = 0;
    builder_.reset();
    builder_.emplace(static_cast<std::int32_t>(size.cols), static_cast<std::int32_t>(size.rows), size.maxval,
                     page_limits(request), std::move(spare_));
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

void PrintJob::end_page() {
    // A page that ends before its last row was cut short where it came from
    // (a client that stopped sending).
    if (started_ < rows_) base::fail(base::Message::page_truncated, {std::to_string(pages_)});
    pixmap::Image image = std::move(base::present(builder_, "a page ended before it began")).finish();
    builder_.reset();
    events_.counting_colours(pages_);
    if (image.too_many_colours) base::fail(base::Message::too_many_colours);
    events_.colours_counted(pages_, image.colour_count);
    writer_.page(settings_of(image), image);
    spare_ = std::move(image.pixels);
    events_.page_done(pages_, copies_);
}

// Checked from the header, before any pixel is held; samples of two bytes
// come scaled to 0-255.
void print_image(base::Input& input, const PageRequest& request, PrintJob& job) {
    pixmap::PpmReader reader(input);
    const pixmap::ImageHeader& h = reader.header();
    const auto cols = static_cast<std::uint32_t>(h.cols), height = static_cast<std::uint32_t>(h.rows);
    check_page(request, {cols, height, h.maxval});
    pixmap::PpmRows rows(reader);
    job.start_page(request, {cols, height, rows.maxval()});
    for (std::int32_t y = 0; y < h.rows; ++y) {
        rows.read_row(job.next_row());
        job.push_row();
    }
    job.end_page();
}

}  // namespace pcl
