// The job's images as PNG files, one a page, named from a pattern whose
// "%d" is the page's number: a preview any image viewer opens, written a
// row at a time, whatever the size of the page. Built where libpng is.
#pragma once

#include <string>

#include "decode/images.hpp"

namespace decode {

// Refuses a pattern without exactly one "%d" (and no other "%").
void check_png_pattern(const std::string& pattern);

// Writes each image to its file; an image of maxval 255 is 8 bits a sample,
// others are scaled to 16 bits. A file that cannot be written refuses.
void write_png_pages(std::span<const std::uint8_t> job, const std::string& pattern, JobProgress* progress = nullptr);
// The job's sheets at `dpi` (sheets.hpp), a PNG file each.
void write_png_sheets(std::span<const std::uint8_t> job, int dpi, const std::string& pattern,
                      JobProgress* progress = nullptr);

}  // namespace decode
