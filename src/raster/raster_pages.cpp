#include "raster/raster_pages.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.hpp"
#include "pixmap/rgb_rows.hpp"

namespace raster {

namespace {

// Reads of a megabyte: a read costs microseconds in a virtual machine, and a
// 600-dpi page is 90 MB of raster.
constexpr std::size_t kBufferSize = std::size_t{1} << 20;
// libcups fills its own buffer with requests of at least this many bytes and
// asks exactly for what it needs otherwise.
constexpr std::size_t kLibcupsBufferFill = std::size_t{64} * 1024;
// Bytes after the last page kept for the look at what they are.
constexpr std::size_t kTailKept = 4096;

bool is_grey(const cups_page_header2_t& h) {
    const unsigned space = raw_value(h.cupsColorSpace);
    return space == CUPS_CSPACE_W || space == CUPS_CSPACE_SW;
}

bool is_rgb(const cups_page_header2_t& h) {
    const unsigned space = raw_value(h.cupsColorSpace);
    return space == CUPS_CSPACE_RGB || space == CUPS_CSPACE_SRGB;
}

bool is_padding(const std::string& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    });
}

}  // namespace

RasterStream::RasterStream(int fd, std::string name, const base::StopToken& stop, std::chrono::milliseconds stop_grace)
    : fd_(fd), name_(std::move(name)), stop_(stop), stop_grace_(stop_grace), buffer_(base::page_buffer(kBufferSize)) {
    raster_ = cupsRasterOpenIO(&RasterStream::read_some, this, CUPS_RASTER_READ);
    check_read();
    // Not a byte: a stream of no pages (a page selection that kept none).
    if (raster_ == nullptr && taken_count_ != 0) base::fail(base::Message::no_pages);
}

RasterStream::~RasterStream() {
    if (raster_ != nullptr) cupsRasterClose(raster_);
}

// Hands libcups what it asks for, except when it asks to fill its own
// buffer: then one byte, so that it never holds bytes it has not used.
ssize_t RasterStream::read_some(void* context, unsigned char* buffer, std::size_t length) {
    auto& s = *static_cast<RasterStream*>(context);
    if (s.pos_ == s.end_) {
        if (s.at_end_ || s.error_ != 0 || s.stopped_) return s.at_end_ ? 0 : -1;
        ssize_t got;
        do {
            if (!base::wait_for_input(s.fd_, s.stop_)) {
                s.stopped_ = true;
                return -1;
            }
            got = ::read(s.fd_, s.buffer_.get(), kBufferSize);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            s.error_ = errno;
            return -1;
        }
        if (got == 0) {
            s.at_end_ = true;
            return 0;
        }
        s.pos_ = 0;
        s.end_ = static_cast<std::size_t>(got);
    }
    std::size_t n = std::min(length >= kLibcupsBufferFill ? 1 : length, s.end_ - s.pos_);
    std::memcpy(buffer, s.buffer_.get() + s.pos_, n);
    if (s.taken_.size() < kTailKept) {
        s.taken_.append(reinterpret_cast<const char*>(s.buffer_.get() + s.pos_),
                        std::min(n, kTailKept - s.taken_.size()));
    }
    s.taken_count_ += n;
    s.pos_ += n;
    return static_cast<ssize_t>(n);
}

bool RasterStream::next_page(cups_page_header2_t& header, int number) {
    if (raster_ == nullptr) return false;
    taken_.clear();
    taken_count_ = 0;
    if (cupsRasterReadHeader2(raster_, &header) != 0) return true;
    check_read();
    if (taken_count_ == 0) return false;
    const std::string page = std::to_string(number);
    // libcups asked for more than there was: the stream ends in the header,
    // unless all that is left is padding.
    if (at_end_ && taken_count_ <= kTailKept && is_padding(taken_)) {
        trailing_ = taken_count_;
        return false;
    }
    // A stream whose first header fails holds no page at all.
    if (number == 1) base::fail(base::Message::no_pages);
    check_cut();
    if (at_end_) base::fail(base::Message::page_header_cut, {page});
    base::fail(base::Message::page_header_refused, {page});
}

void RasterStream::check_read() const {
    if (stopped_) base::fail(base::Message::cancelled);
    if (error_ != 0) base::fail(base::Message::read_error, {name_, base::system_reason(error_)});
}

void RasterStream::check_cut() const {
    if (!at_end_) return;
    const auto until = std::chrono::steady_clock::now() + stop_grace_;
    while (!stop_.requested() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop_.check();
}

void check_format(const cups_page_header2_t& h, int number) {
    // libcups itself takes no page without pixels, or whose lines do not
    // match its width and bits per pixel.
    const std::string page = std::to_string(number);
    if ((!is_grey(h) && !is_rgb(h)) || raw_value(h.cupsColorOrder) != CUPS_ORDER_CHUNKED) {
        base::fail(base::Message::page_colour_space, {page});
    }
    if (h.cupsBitsPerColor != 8) base::fail(base::Message::page_depth, {page, std::to_string(h.cupsBitsPerColor)});
    const unsigned bytes_per_pixel = is_grey(h) ? 1 : 3;
    if (h.cupsBitsPerPixel != 8 * bytes_per_pixel || h.cupsBytesPerLine != h.cupsWidth * bytes_per_pixel) {
        base::fail(base::Message::page_line_length,
                   {page, std::to_string(h.cupsBytesPerLine), std::to_string(h.cupsWidth)});
    }
}

void push_lines(const RasterStream& stream, const cups_page_header2_t& header, int number, pcl::PrintJob& job) {
    const bool grey = is_grey(header);
    const unsigned bytes = header.cupsBytesPerLine;
    std::vector<std::uint8_t> line(grey ? bytes : 0);
    for (unsigned y = 0; y < header.cupsHeight; ++y) {
        std::uint8_t* rgb = job.next_row();
        if (cupsRasterReadPixels(stream.raster(), grey ? line.data() : rgb, bytes) != bytes) {
            stream.check_read();
            stream.check_cut();
            base::fail(base::Message::page_truncated, {std::to_string(number)});
        }
        if (grey) pixmap::expand_grey(line.data(), header.cupsWidth, rgb);
        job.push_row();
    }
}

}  // namespace raster
