// The page path every program drives, one page at a time: a page is
// checked from its request and size before anything of it is held, its rows
// are pushed one at a time (counted and stored as they come, a page held
// once), and at its end it is resolved into what it sends and written whole
// by the job writer. The job tells `events` how it goes and stops when its
// token asks.
#pragma once

#include <cstdint>
#include <optional>

#include "base/events.hpp"
#include "base/input.hpp"
#include "base/mapped_memory.hpp"
#include "base/output.hpp"
#include "base/stop.hpp"
#include "pcl/job_writer.hpp"
#include "pcl/page_request.hpp"
#include "pixmap/image.hpp"

namespace pcl {

class PrintJob {
public:
    // Pages of `source` for `printer`, each printed `copies` times; a
    // document's pages each end in a form feed, whatever the printer.
    PrintJob(base::Output& out, const PrinterProfile& printer, PageSource source, base::JobEvents& events,
             const base::StopToken& stop, Copies copies = {});

    const PrinterProfile& printer() const { return writer_.printer(); }
    int pages() const { return pages_; }

    // Checks the page (check_page) and makes room for its rows, whose
    // samples are 8 bits of at most the size's maxval. A page of 8-bit
    // samples whose rows can be read again (`read_again`, an image's page:
    // it is never measured for photographs) holds none of them once its
    // colours pass a palette: end_page() is then given them again.
    void start_page(const PageRequest& request, const PageSize& size, bool read_again = false);
    // The next row: checks for a stop, tells its progress, and gives where
    // its 3 * cols samples go; push_row() takes them.
    std::uint8_t* next_row();
    void push_row();
    // The same for a row held elsewhere, in colour or grey.
    void push_row(const std::uint8_t* rgb);
    void push_grey_row(const std::uint8_t* grey);
    // After the last row: the colours counted (a page of more colours than
    // it may hold is refused; a page whose last row did not come, as cut
    // short), the page written whole, with the copies due
    // after it; the samples of a page started to be read again come from
    // `again` when it holds too many colours to hold them as indices.
    void end_page(pixmap::SamplesAgain* again = nullptr);
    // After the last page: the copies still due, and the job's end.
    void close() { writer_.close(); }

private:
    PageSettings settings_of(const pixmap::Image& image) const;

    JobWriter writer_;
    base::JobEvents& events_;
    const base::StopToken& stop_;
    int copies_;
    int pages_ = 0;  // pages started
    std::optional<PageRequest> request_;
    std::optional<pixmap::PageBuilder> builder_;
    std::size_t cols_ = 0;  // of the page
    std::uint32_t rows_ = 0;
    std::uint32_t started_ = 0;  // rows begun
    base::MappedMemory spare_;   // the last page's memory, for the next
};

// The next image of `input` (PPM, PGM or PBM, from its header on) as a page
// of `job`.
void print_image(base::Input& input, const PageRequest& request, PrintJob& job);

}  // namespace pcl
