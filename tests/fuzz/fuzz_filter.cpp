// Fuzz target: any bytes as a CUPS raster stream through the filter's
// stream conversion. The first byte chooses copies (1 to 3), whether the
// stream comes from a file (where the filter makes the copies) or from
// standard input, and collation; the rest is the stream.
//
// Properties: every line the filter logs is INFO:, PAGE:, ERROR: or
// WARNING:; a conversion that succeeds wrote every page libcups reads from
// the same bytes, each copy of it, and its job decodes to exactly those
// pages; a refused conversion leaves whole pages only, a prefix of them,
// in a job that is closed.
//
// libcups sizes its line buffers from a page header before any line is
// read, up to gigabytes: in the fuzz build AddressSanitizer returns null for
// any allocation past 256 MiB (libcups then refuses the page) instead of
// stopping the run, through __asan_default_options below.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "decode/images.hpp"
#include "filter/filter.hpp"
#include "support/memory_streams.hpp"

#include <cups/raster.h>

extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=256"; }

namespace {

int memory_fd(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("raster", 0);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) __builtin_trap();
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

// The pages libcups reads from the stream, as raw PPMs of 8-bit RGB (grey
// as grey RGB), up to the first it cannot read whole. Only pages the filter
// takes (8-bit chunky RGB or grey) are compared; `comparable` is false past
// any other.
std::vector<std::string> pages_libcups_reads(int fd, bool& comparable) {
    std::vector<std::string> pages;
    comparable = true;
    ::lseek(fd, 0, SEEK_SET);
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    if (raster == nullptr) return pages;
    cups_page_header2_t h;
    while (cupsRasterReadHeader2(raster, &h) != 0) {
        unsigned space;
        std::memcpy(&space, &h.cupsColorSpace, sizeof space);
        const bool grey = space == CUPS_CSPACE_W || space == CUPS_CSPACE_SW;
        const bool rgb = space == CUPS_CSPACE_RGB || space == CUPS_CSPACE_SRGB;
        if ((!grey && !rgb) || h.cupsBitsPerColor != 8 || h.cupsBitsPerPixel != (grey ? 8u : 24u) ||
            h.cupsBytesPerLine != h.cupsWidth * (grey ? 1 : 3) ||
            static_cast<std::size_t>(h.cupsWidth) * h.cupsHeight > (std::size_t{1} << 24)) {
            comparable = false;
            break;
        }
        std::string ppm = "P6\n" + std::to_string(h.cupsWidth) + " " + std::to_string(h.cupsHeight) + "\n255\n";
        std::vector<std::uint8_t> line(h.cupsBytesPerLine);
        bool whole = true;
        for (unsigned y = 0; y < h.cupsHeight && whole; ++y) {
            whole = cupsRasterReadPixels(raster, line.data(), h.cupsBytesPerLine) == h.cupsBytesPerLine;
            for (unsigned x = 0; x < h.cupsWidth && whole; ++x) {
                for (unsigned k = 0; k < 3; ++k) ppm.push_back(static_cast<char>(line[grey ? x : 3 * x + k]));
            }
        }
        if (!whole) break;
        pages.push_back(std::move(ppm));
    }
    cupsRasterClose(raster);
    return pages;
}

// Each raw PPM of a stream of them.
std::vector<std::string> split_images(const std::string& ppms) {
    std::vector<std::string> images;
    std::size_t at = 0;
    while (at < ppms.size()) {
        unsigned long cols = 0, rows = 0, maxval = 0;
        int used = 0;
        const std::string head = ppms.substr(at, 64);
        // The header's last line feed is taken alone: "\n" in a format would
        // also take samples that look like white space.
        if (std::sscanf(head.c_str(), "P6\n%lu %lu\n%lu%n", &cols, &rows, &maxval, &used) != 3 ||
            head[static_cast<std::size_t>(used)] != '\n') {
            __builtin_trap();
        }
        const std::size_t bytes = static_cast<std::size_t>(used) + 1 + cols * rows * 3 * (maxval > 255 ? 2 : 1);
        images.push_back(ppms.substr(at, bytes));
        at += bytes;
    }
    return images;
}

// The pages a job of `pages` holds with `copies` of each, collated or not.
std::vector<std::string> with_copies(const std::vector<std::string>& pages, int copies, bool collated) {
    std::vector<std::string> out;
    if (collated) {
        for (int c = 0; c < copies; ++c) out.insert(out.end(), pages.begin(), pages.end());
    } else {
        for (const std::string& p : pages) out.insert(out.end(), static_cast<std::size_t>(copies), p);
    }
    return out;
}

void check_log(const std::string& log) {
    std::size_t at = 0;
    while (at < log.size()) {
        const std::size_t end = log.find('\n', at);
        if (end == std::string::npos) __builtin_trap();  // every line ends
        const std::string line = log.substr(at, end - at);
        bool known = false;
        for (const char* prefix : {"INFO: ", "PAGE: ", "ERROR: ", "WARNING: "}) {
            known = known || line.rfind(prefix, 0) == 0;
        }
        if (!known) __builtin_trap();
        at = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t choice = data[0];
    filter::Arguments arguments;
    arguments.copies = 1 + choice % 3;
    const bool from_file = (choice & 4) != 0;
    const bool collate = (choice & 8) != 0;
    if (from_file) arguments.file = "fuzz-input";
    if (collate) arguments.options = "Collate=True";
    const int fd = memory_fd(data + 1, size - 1);

    test_support::CapturedOutput job;
    char* log_text = nullptr;
    std::size_t log_size = 0;
    std::FILE* log = ::open_memstream(&log_text, &log_size);
    bool done = true;
    try {
        filter::CupsEvents events(log);
        const base::StopToken never;
        filter::convert_stream(fd, arguments, job.output(), events, never);
    } catch (const base::Failure&) {
        done = false;
    }
    const std::string bytes = job.written();
    std::fclose(log);
    check_log(std::string(log_text, log_size));
    std::free(log_text);

    bool comparable = true;
    const std::vector<std::string> read = pages_libcups_reads(fd, comparable);
    ::close(fd);
    const int copies = from_file ? arguments.copies : 1;
    const std::vector<std::string> expected = with_copies(read, copies, collate && copies > 1);

    std::vector<std::string> written;
    if (!bytes.empty()) {
        // The job is closed and holds whole pages only: it decodes.
        test_support::CapturedOutput images;
        decode::write_images(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                             images.output());  // a Failure here is a fault: nothing catches it
        written = split_images(images.bytes());
    }
    if (!comparable) return 0;
    if (done && written != expected) __builtin_trap();
    if (!done) {
        if (written.size() > expected.size()) __builtin_trap();
        for (std::size_t i = 0; i < written.size(); ++i) {
            if (written[i] != expected[i]) __builtin_trap();
        }
    }
    return 0;
}
