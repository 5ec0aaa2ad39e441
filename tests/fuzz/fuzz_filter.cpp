// Fuzz target: any bytes as a CUPS raster stream through the filter's
// stream conversion. The first byte chooses copies (1 to 3), whether the
// stream comes from a file (where the filter makes the copies) or from
// standard input, and collation; the rest is the stream.
//
// Properties: every line the filter logs is INFO:, PAGE:, ERROR: or
// WARNING:; a conversion that succeeds wrote every page libcups reads from
// the same bytes, in order, each copy of it as the copies go (the printer
// told to print each page's copies, each page or each two-sided sheet sent
// again, or the whole document again when collated), and its job decodes to
// exactly those pages (a page may go at half its resolution, and lose the
// columns left of the printer's logical page); a refused conversion leaves
// whole pages only, in a job that is closed, a beginning of the same.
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
#include <functional>
#include <set>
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

// A raw PPM of 8-bit RGB as the fuzz target's pages are: its size and
// samples.
struct Picture {
    unsigned long cols = 0, rows = 0;
    std::string samples;
};
Picture picture_of(const std::string& ppm) {
    Picture p;
    int used = 0;
    if (std::sscanf(ppm.c_str(), "P6\n%lu %lu\n255%n", &p.cols, &p.rows, &used) != 2) __builtin_trap();
    p.samples = ppm.substr(static_cast<std::size_t>(used) + 1);
    return p;
}

// A page sent at half its resolution: each two by two pixels one, the
// darkest of them where the page has at most 256 colours (a palette), else
// their average; the last column and row of an odd size stand in for the
// ones past them.
Picture halved(const Picture& page) {
    std::set<std::uint32_t> colours;
    const auto at = [&](unsigned long x, unsigned long y, int k) {
        return static_cast<unsigned>(
            static_cast<unsigned char>(page.samples[3 * (y * page.cols + x) + static_cast<unsigned long>(k)]));
    };
    for (unsigned long i = 0; i < page.cols * page.rows && colours.size() <= 256; ++i) {
        colours.insert(at(i % page.cols, i / page.cols, 0) << 16 | at(i % page.cols, i / page.cols, 1) << 8 |
                       at(i % page.cols, i / page.cols, 2));
    }
    const bool palette = colours.size() <= 256;
    Picture half{(page.cols + 1) / 2, (page.rows + 1) / 2, {}};
    for (unsigned long y = 0; y < half.rows; ++y) {
        for (unsigned long x = 0; x < half.cols; ++x) {
            const unsigned long xs[] = {2 * x, std::min(2 * x + 1, page.cols - 1)};
            const unsigned long ys[] = {2 * y, std::min(2 * y + 1, page.rows - 1)};
            const std::pair<unsigned long, unsigned long> four[] = {
                {xs[0], ys[0]}, {xs[1], ys[0]}, {xs[0], ys[1]}, {xs[1], ys[1]}};
            if (palette) {
                std::size_t darkest = 0;
                unsigned least = ~0u;
                for (std::size_t i = 0; i < 4; ++i) {
                    const unsigned light = 299 * at(four[i].first, four[i].second, 0) +
                                           587 * at(four[i].first, four[i].second, 1) +
                                           114 * at(four[i].first, four[i].second, 2);
                    if (light < least) {
                        least = light;
                        darkest = i;
                    }
                }
                for (int k = 0; k < 3; ++k)
                    half.samples.push_back(static_cast<char>(at(four[darkest].first, four[darkest].second, k)));
            } else {
                for (int k = 0; k < 3; ++k) {
                    unsigned sum = 2;
                    for (const auto& [px, py] : four) sum += at(px, py, k);
                    half.samples.push_back(static_cast<char>(sum / 4));
                }
            }
        }
    }
    return half;
}

// The decoded page is the page read, whole or halved, less columns at its
// left.
bool same_page(const std::string& decoded, const std::string& read) {
    if (decoded == read) return true;
    const Picture d = picture_of(decoded), whole = picture_of(read);
    for (const Picture& p : {whole, halved(whole)}) {
        if (p.rows != d.rows || p.cols < d.cols) continue;
        const unsigned long skip = p.cols - d.cols;
        bool same = true;
        for (unsigned long y = 0; y < p.rows && same; ++y) {
            same = p.samples.compare(3 * (y * p.cols + skip), 3 * d.cols, d.samples, 3 * y * d.cols, 3 * d.cols) == 0;
        }
        if (same) return true;
    }
    return false;
}

// Whether the decoded pages are the pages read with their copies: collated,
// the document again and again; else in order, each page once where the
// printer was told the copies, or as groups of one page or a two-sided
// sheet (two pages) each sent `copies` times. A job cut short (`complete`
// false) is a beginning of the same.
bool pages_with_copies(const std::vector<std::string>& decoded, const std::vector<std::string>& read, int copies,
                       bool collated, bool printer_copies, bool complete) {
    const auto c = static_cast<std::size_t>(copies);
    if (collated && copies > 1) {
        if (complete ? decoded.size() != read.size() * c : decoded.size() > read.size()) return false;
        for (std::size_t j = 0; j < decoded.size(); ++j) {
            if (!same_page(decoded[j], read[j % read.size()])) return false;
        }
        return true;
    }
    // From page i of those read and page j of those decoded.
    const std::function<bool(std::size_t, std::size_t)> parse = [&](std::size_t i, std::size_t j) {
        if (j == decoded.size()) return !complete || i == read.size();
        if (i == read.size()) return false;
        if (printer_copies && same_page(decoded[j], read[i]) && parse(i + 1, j + 1)) return true;
        for (std::size_t group = 1; group <= 2 && i + group <= read.size(); ++group) {
            std::size_t k = 0;  // decoded pages of the group matched
            while (k < group * c && j + k < decoded.size() && same_page(decoded[j + k], read[i + k % group])) ++k;
            if (k == group * c && parse(i + group, j + k)) return true;
            if (!complete && j + k == decoded.size() && k > 0) return true;  // the group cut short
            if (copies == 1) break;
        }
        return false;
    };
    return parse(0, 0);
}

void check_log(const std::string& log) {
    std::size_t at = 0;
    while (at < log.size()) {
        const std::size_t end = log.find('\n', at);
        if (end == std::string::npos) __builtin_trap();  // every line ends
        const std::string line = log.substr(at, end - at);
        bool known = false;
        for (const char* prefix : {"INFO: ", "ATTR: ", "PAGE: ", "ERROR: ", "WARNING: "}) {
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

    std::vector<std::string> written;
    if (!bytes.empty()) {
        // The job is closed and holds whole pages only: it decodes.
        test_support::CapturedOutput images;
        decode::write_images(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                             images.output());  // a Failure here is a fault: nothing catches it
        written = split_images(images.bytes());
    }
    if (!comparable) return 0;
    const bool printer_copies = bytes.find("\033&l" + std::to_string(copies) + "X") != std::string::npos;
    if (!pages_with_copies(written, read, copies, collate, printer_copies, done)) __builtin_trap();
    return 0;
}
