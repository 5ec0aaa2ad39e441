// Small PPM images built in memory for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct Pixel {
    unsigned r, g, b;
    bool operator==(const Pixel&) const = default;
};

struct Image {
    int cols = 0;
    int rows = 0;
    unsigned maxval = 255;
    std::vector<Pixel> pixels;  // rows * cols, row by row
};

// Raw (P6) form; samples take two bytes when maxval is above 255.
std::string raw_ppm(const Image& image);
// Plain (P3) form, one pixel per line.
std::string plain_ppm(const Image& image);

// The image whose pixels are the given colours in turn, cols per row.
Image image_of(int cols, int rows, unsigned maxval, const std::vector<Pixel>& colours);

// n distinct colours at maxval 255, in a fixed order.
std::vector<Pixel> distinct_colours(int n);

// Each image of a stream of raw PPMs (as pcldecode writes a job's pages),
// header and pixels.
std::vector<std::string> images_of(const std::string& ppm);

// "\033" written as ESC and bytes as they are: the job notation of tests.
std::string esc(const std::string& text);
// Bytes from hexadecimal pairs separated by spaces: "00 FF 1A".
std::string hex(const std::string& pairs);

}  // namespace test_support
