/*
 * Makes test images and job bytes, and splits a stream of raw PPMs into its images. image_of() and
 * distinct_colours() supply the pixels that raw_ppm() and plain_ppm() write out. images_of()
 * expects the plain header layout raw_ppm() writes, without comment lines.
 */
#include "support/images.hpp"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace test_support {

std::string raw_ppm(const Image& image) {
    std::string s = "P6\n" + std::to_string(image.cols) + " " + std::to_string(image.rows) + "\n" +
                    std::to_string(image.maxval) + "\n";
    for (const Pixel& p : image.pixels) {
        for (unsigned v : {p.r, p.g, p.b}) {
            // The high byte goes first: 0x1234 is written as 0x12, 0x34.
            if (image.maxval > 255) s.push_back(static_cast<char>(v >> 8));
            s.push_back(static_cast<char>(v & 0xFF));
        }
    }
    return s;
}

std::string plain_ppm(const Image& image) {
    std::ostringstream s;
    s << "P3\n" << image.cols << " " << image.rows << "\n" << image.maxval << "\n";
    for (const Pixel& p : image.pixels) s << p.r << " " << p.g << " " << p.b << "\n";
    return s.str();
}

Image image_of(int cols, int rows, unsigned maxval, const std::vector<Pixel>& colours) {
    Image image{cols, rows, maxval, {}};
    for (int i = 0; i < cols * rows; ++i) {
        // The colours start again when they run out: three colours on a 2 by 2 image give 0, 1, 2,
        // 0. The list must not be empty, as its size is the divisor.
        image.pixels.push_back(colours[static_cast<std::size_t>(i) % colours.size()]);
    }
    return image;
}

std::vector<Pixel> distinct_colours(int n) {
    std::vector<Pixel> colours;
    for (int i = 0; i < n; ++i) {
        // Red and green together give i back, so the colours are distinct.
        const auto u = static_cast<unsigned>(i);
        // For i = 300 this gives red 44, green 1 and blue 172. Red and green hold 16 bits, so
        // colours repeat from i = 65536.
        colours.push_back({u & 0xFF, (u >> 8) & 0xFF, (u * 97) & 0xFF});
    }
    return colours;
}

std::string esc(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "ESC") == 0) {
            out.push_back('\033');
            // These two and the loop's own step pass the three letters.
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string hex(const std::string& pairs) {
    std::string out;
    std::istringstream in(pairs);
    std::string pair;
    while (in >> pair) {
        if (pair.size() != 2) throw std::invalid_argument("hex pair: " + pair);
        out.push_back(static_cast<char>(std::stoi(pair, nullptr, 16)));
    }
    return out;
}

std::vector<std::string> images_of(const std::string& ppm) {
    std::vector<std::string> images;
    for (std::size_t at = 0; at + 3 <= ppm.size();) {
        if (ppm.compare(at, 3, "P6\n") != 0) break;
        std::size_t end = at + 3;
        const unsigned long width = std::strtoul(ppm.c_str() + end, nullptr, 10);
        end = ppm.find(' ', end) + 1;
        const unsigned long height = std::strtoul(ppm.c_str() + end, nullptr, 10);
        // The two searches pass the ends of the size and maxval lines, and the pixels follow at
        // one byte a sample. "P6\n2 1\n255\n" is 11 bytes, so that image ends 17 bytes after its
        // start.
        end = ppm.find('\n', ppm.find('\n', end) + 1) + 1 + 3 * width * height;
        images.push_back(ppm.substr(at, end - at));
        at = end;
    }
    return images;
}

}  // namespace test_support
