/*
 * Turns page descriptions into CUPS raster bytes and back by running libcups over anonymous memory
 * files. raster_stream() writes a header and samples for each page and then reads the finished
 * file back. raster_as_ppm() and raster_headers() load a stream into such a file and walk it in
 * order: a page's lines must be consumed before the next header can be read.
 */
#include "support/cups_raster.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>

#include "support/process.hpp"

namespace test_support {

namespace {

// The write leaves the offset at the end, so it is set back to 0 for the reader to start at the
// first byte. The caller owns the descriptor and closes it. A short write counts as a failure.
int memory_fd(const std::string& bytes) {
    const int fd = ::memfd_create("raster", 0);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("memfd");
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

}  // namespace

std::string raster_stream(const std::vector<RasterPage>& pages, cups_mode_t mode) {
    const int fd = ::memfd_create("raster", 0);
    cups_raster_t* raster = cupsRasterOpen(fd, mode);
    for (const RasterPage& page : pages) {
        cups_page_header2_t h{};
        const unsigned colours = page.space == CUPS_CSPACE_CMYK                                    ? 4
                                 : page.space == CUPS_CSPACE_RGB || page.space == CUPS_CSPACE_SRGB ? 3
                                                                                                   : 1;
        h.cupsWidth = page.width;
        h.cupsHeight = page.height;
        h.cupsColorSpace = page.space;
        h.cupsColorOrder = CUPS_ORDER_CHUNKED;
        h.cupsBitsPerColor = page.bits;
        h.cupsBitsPerPixel = page.bits_per_pixel != 0 ? page.bits_per_pixel : page.bits * colours;
        // 100 pixels of 8-bit RGB take 24 bits each, which gives 100 * 24 / 8 = 300 bytes a line.
        h.cupsBytesPerLine = page.width * h.cupsBitsPerPixel / 8;
        h.HWResolution[0] = page.resolution;
        h.HWResolution[1] = page.resolution_y != 0 ? page.resolution_y : page.resolution;
        // Pixels become points, rounded down: 360 pixels at 180 dpi give 360 * 72 / 180 = 144. The
        // resolution must not be zero when this default is used.
        h.PageSize[0] = page.page_size[0] != 0 ? page.page_size[0] : page.width * 72 / page.resolution;
        h.PageSize[1] = page.page_size[1] != 0 ? page.page_size[1] : page.height * 72 / page.resolution;
        for (int i = 0; i < 4; ++i) h.ImagingBoundingBox[i] = page.box[i];
        h.cupsInteger[0] = page.printer;
        h.cupsInteger[1] = page.quality;
        h.cupsInteger[2] = page.render;
        h.cupsInteger[3] = page.dark;
        h.Duplex = page.duplex ? CUPS_TRUE : CUPS_FALSE;
        cupsRasterWriteHeader2(raster, &h);
        // libcups takes a pointer to writable bytes and the page is const, hence the copy.
        std::vector<std::uint8_t> samples = page.samples;
        if (!samples.empty()) cupsRasterWritePixels(raster, samples.data(), static_cast<unsigned>(samples.size()));
    }
    // Closing the raster leaves the descriptor open, so the bytes can still be read from it.
    cupsRasterClose(raster);
    std::string bytes = read_descriptor(fd);
    ::close(fd);
    return bytes;
}

std::string raster_as_ppm(const std::string& stream) {
    const int fd = memory_fd(stream);
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    std::string ppm;
    cups_page_header2_t h;
    while (cupsRasterReadHeader2(raster, &h) != 0) {
        const bool grey = h.cupsColorSpace == CUPS_CSPACE_W || h.cupsColorSpace == CUPS_CSPACE_SW;
        ppm += "P6\n" + std::to_string(h.cupsWidth) + " " + std::to_string(h.cupsHeight) + "\n255\n";
        std::vector<std::uint8_t> line(h.cupsBytesPerLine);
        for (unsigned y = 0; y < h.cupsHeight; ++y) {
            // Without this check a truncated page would yield stale bytes as pixels.
            if (cupsRasterReadPixels(raster, line.data(), h.cupsBytesPerLine) != h.cupsBytesPerLine) {
                throw std::runtime_error("short raster page");
            }
            for (unsigned x = 0; x < h.cupsWidth; ++x) {
                // For x = 2 a grey line gives line[2] three times, any other line gives line[6],
                // line[7] and line[8]. This holds for 8-bit chunked samples.
                for (unsigned k = 0; k < 3; ++k) ppm.push_back(static_cast<char>(line[grey ? x : 3 * x + k]));
            }
        }
    }
    cupsRasterClose(raster);
    ::close(fd);
    return ppm;
}

std::vector<cups_page_header2_t> raster_headers(const std::string& stream) {
    const int fd = memory_fd(stream);
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    std::vector<cups_page_header2_t> headers;
    cups_page_header2_t h;
    while (cupsRasterReadHeader2(raster, &h) != 0) {
        // The header is kept before its lines are read, so a page cut short is still listed. The
        // lines are read just to reach the next header.
        headers.push_back(h);
        std::vector<std::uint8_t> line(h.cupsBytesPerLine);
        for (unsigned y = 0; y < h.cupsHeight; ++y) cupsRasterReadPixels(raster, line.data(), h.cupsBytesPerLine);
    }
    cupsRasterClose(raster);
    ::close(fd);
    return headers;
}

}  // namespace test_support
