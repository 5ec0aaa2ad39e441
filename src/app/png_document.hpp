// PNG documents, read by the application's own reader (libpng, a row at a
// time, the job's cancel looked at as it reads): a damaged file is refused
// with libpng's own words, never read again in a loop, and an image larger
// than the server's image limits (the ones JPEG documents have) is refused
// before its pixels are stored. The image is then laid on the page as
// PAPPL lays its images (scaled to the printable area, turned, its copies),
// through the page path.
#pragma once

#include <pappl/pappl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace app {

inline constexpr const char* kPngType = "image/png";

// A PNG image's pixels, white behind what is transparent: `depth` bytes a
// pixel (1 grey, 3 RGB), 8 bits a sample, rows top to bottom.
struct PngImage {
    int width = 0;
    int height = 0;
    int depth = 0;
    int ppi = 0;  // 0: not given
    std::vector<std::uint8_t> pixels;
};

// The image limits: columns, rows, bytes of pixels.
struct ImageLimits {
    int max_width = 0;
    int max_height = 0;
    std::size_t max_bytes = 0;
};

// Reads the PNG file `path` within `limits`; `cancelled` is asked between
// rows. Refuses (base::Failure) a file that is not a whole PNG image, an
// image past the limits, and a read stopped by a cancel.
PngImage read_png(const std::string& path, const ImageLimits& limits, bool (*cancelled)(void*), void* context);

// PAPPL's filter for PNG documents.
bool print_png(pappl_job_t* job, pappl_device_t* device, void* context);

}  // namespace app
