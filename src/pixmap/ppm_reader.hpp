// Reader for the PPM family of images: plain (P1-P3) and raw (P4-P6) bitmaps,
// greymaps and pixmaps. The header is read and checked first, so that the
// caller can refuse a size before any pixel is read or stored; rows are then
// delivered one at a time as red, green, blue samples. Greymaps and bitmaps
// are promoted to RGB: grey g becomes (g, g, g); a bitmap's 1 (black) becomes
// (0, 0, 0) and its 0 (white) becomes (1, 1, 1) at maxval 1.
#pragma once

#include <cstdint>
#include <vector>

#include "base/input.hpp"

namespace pixmap {

enum class Format : std::uint8_t { plain_bitmap, plain_greymap, plain_pixmap, raw_bitmap, raw_greymap, raw_pixmap };

struct ImageHeader {
    Format format = Format::raw_pixmap;
    std::int32_t cols = 0;
    std::int32_t rows = 0;
    std::uint32_t maxval = 0;  // 1 for bitmaps
};

// The largest maxval the format allows; samples above 255 take two bytes,
// most significant first, in raw images.
inline constexpr std::uint32_t kMaxPpmMaxval = 65535;

class PpmReader {
public:
    // Reads the header and the single whitespace byte that ends it; refuses a
    // malformed or truncated header.
    explicit PpmReader(base::Input& input);

    const ImageHeader& header() const { return header_; }

    // Reads the next row as 3 * cols samples. The byte form needs maxval of
    // 255 or less. A short or malformed raster, or a sample above maxval,
    // refuses.
    void read_row(std::uint8_t* rgb);
    void read_row(std::uint16_t* rgb);

private:
    int skip_blanks();
    std::uint32_t read_header_number(const char* what, std::uint32_t limit);
    void end_header();
    void read_raw(std::uint8_t* dst, std::size_t n);
    void read_plain_row(std::uint16_t* rgb);
    std::uint32_t read_plain_sample();
    std::uint16_t read_plain_bit();
    void check_samples(const std::uint8_t* samples, std::size_t n) const;

    base::Input& in_;
    ImageHeader header_;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint8_t> narrow_;
    std::vector<std::uint16_t> wide_;
};

// After an image: skips white space; true when more bytes follow (the next
// image of a stream), false at the end of the input.
bool skip_to_next_image(base::Input& input);

}  // namespace pixmap
