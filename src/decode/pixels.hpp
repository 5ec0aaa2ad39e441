// Rows of a raster image turned into pixels: the maxval an image declares
// and the largest value it holds, and each row as the raw PPM samples it
// becomes (palette entries by their colours, direct fields as they are).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "decode/raster_decoder.hpp"

namespace decode {

// Configure Image Data's 6 or 18 bytes; refuses a configuration the decoder
// cannot read with "at byte N: ...", N being `offset`, the command's.
ImageConfig read_configuration(std::span<const std::uint8_t> data, std::size_t offset);

// The maxval an image declares: the white reference when the three are
// equal, else the largest value a field can hold (255 for palettes).
std::uint32_t declared_maxval(const RasterImage& image);

// The largest value of an image's rows: found only where values may pass
// the declared maxval (a job from pclraster never has such values).
class LargestValue {
public:
    // The block's first row; then every row whose bytes differ from the
    // row before.
    void start(const RasterImage& image);
    void add_row(const RasterImage& image, std::span<const std::uint8_t> row);
    // The image's maxval: the declared one, raised to any value it holds.
    std::uint32_t maxval(const RasterImage& image) const;

private:
    bool scan_ = false;
    std::uint32_t largest_ = 0;     // of the colour fields
    std::array<bool, 256> used_{};  // palette entries used
};

// Turns rows into samples of one byte, or two (high byte first) when the
// page's maxval is above 255. Palette colours are turned into bytes once per
// image.
class PixelExpander {
public:
    PixelExpander(const RasterImage& image, std::uint32_t maxval);
    // The row's samples, valid until the next call.
    std::span<const std::uint8_t> expand(std::span<const std::uint8_t> row);

private:
    RasterImage image_;
    bool wide_;
    std::vector<std::uint8_t> pixels_;
    std::array<std::array<std::uint8_t, 6>, 256> colour_bytes_{};  // each palette entry's samples
};

}  // namespace decode
