// Pages of a CUPS raster stream, read with libcups, for both raster fronts
// (the CUPS filter reads its stream with them; the printer application
// checks the pages PAPPL reads for it): the stream itself (which
// tells a clean end from a page header that is cut short or that libcups
// refuses), the check that refuses a page in a form the job cannot carry,
// and a page's lines pushed into the page path (colour pages as they are,
// grey pages as grey RGB).
#pragma once

#include <cups/raster.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "base/stop.hpp"
#include "pcl/print_job.hpp"
#include "base/page_buffer.hpp"

namespace raster {

// A header field of libcups's enumerations (colour space and order, a
// boolean) as the stream holds it: a value of the stream is any number, not
// always one of the enumerators, and is read as a number.
template <typename Field>
unsigned raw_value(const Field& field) {
    static_assert(sizeof(Field) == sizeof(unsigned));
    unsigned v;
    std::memcpy(&v, &field, sizeof v);
    return v;
}

// The raster stream on a file descriptor (left open), `name` for messages.
// libcups reads it through a callback that hands over no byte before libcups
// needs it, so that when libcups finds no further page header, whatever it
// took since the last page is exactly what follows that page. A read waiting
// for the stream breaks off when `stop` asks, and a stream that ends inside
// a page waits `stop_grace` for a stop before it is called cut (a cancelled
// chain ends the stream a moment before its stop comes).
class RasterStream {
public:
    // Refuses a stream that cannot be read, or is not a raster stream, with
    // "no pages in the raster stream"; a stream without a byte has no pages.
    RasterStream(int fd, std::string name, const base::StopToken& stop, std::chrono::milliseconds stop_grace = {});
    RasterStream(const RasterStream&) = delete;
    RasterStream& operator=(const RasterStream&) = delete;
    ~RasterStream();

    // Reads the header of page `number` into `header`; false at the end of
    // the stream (at once for a stream of no pages: empty, or its sync word
    // alone). A header cut short or one libcups refuses fails the job
    // naming the page; bytes that are only zeros or white space after the
    // last page end the stream, counted in trailing_bytes().
    bool next_page(cups_page_header2_t& header, int number);
    std::size_t trailing_bytes() const { return trailing_; }

    cups_raster_t* raster() const { return raster_; }
    // Refuses with "error reading NAME: REASON" once a read has failed, and
    // with "the job was cancelled" once a stop broke one off.
    void check_read() const;
    // Before the stream is called cut: refuses with "the job was cancelled"
    // when a stop comes within the grace.
    void check_cut() const;

private:
    static ssize_t read_some(void* context, unsigned char* buffer, std::size_t length);

    int fd_;
    std::string name_;
    const base::StopToken& stop_;
    std::chrono::milliseconds stop_grace_;
    base::PageBuffer buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool at_end_ = false;
    int error_ = 0;         // errno of a failed read
    bool stopped_ = false;  // a read broken off by a request to stop
    std::string taken_;     // bytes handed to libcups since the last page's header was read, while few
    std::size_t taken_count_ = 0;
    cups_raster_t* raster_ = nullptr;
    std::size_t trailing_ = 0;
};

// Refuses page `number` unless it is 8-bit chunky RGB or grey, its lines
// holding its pixels. Its resolution and size are the page request's to
// check (pcl::check_page).
void check_format(const cups_page_header2_t& header, int number);

// The page's lines (its header read and checked), each pushed into the
// job's page as it is read. Refuses a stream that ends before the page's
// last line.
void push_lines(const RasterStream& stream, const cups_page_header2_t& header, int number, pcl::PrintJob& job);

}  // namespace raster
