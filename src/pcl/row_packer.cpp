#include "pcl/row_packer.hpp"

namespace pcl {

std::size_t pack_index_row(const std::uint16_t* indices, std::size_t cols, int index_bits, std::uint8_t* out) {
    if (index_bits == 8) {
        for (std::size_t x = 0; x < cols; ++x) out[x] = static_cast<std::uint8_t>(indices[x]);
        return cols;
    }
    const auto bits = static_cast<unsigned>(index_bits);
    const std::size_t per_byte = 8 / bits;
    std::size_t n = 0;
    for (std::size_t x = 0; x < cols; x += per_byte) {
        unsigned byte = 0;
        for (std::size_t j = 0; j < per_byte; ++j) {
            unsigned v = x + j < cols ? indices[x + j] : 0u;
            byte = byte << bits | v;
        }
        out[n++] = static_cast<std::uint8_t>(byte);
    }
    return n;
}

DirectColourPacker::DirectColourPacker(const RasterPlan& plan, std::span<const pixmap::Rgb> colours)
    : bytes_per_pixel_(plan.bytes_per_pixel()) {
    pixel_bytes_.reserve(colours.size() * bytes_per_pixel_);
    const auto g = static_cast<unsigned>(plan.green_bits);
    const auto b = static_cast<unsigned>(plan.blue_bits);
    for (pixmap::Rgb c : colours) {
        // Red takes the high bits that round the pixel up to whole bytes.
        std::uint32_t fields = pixmap::red_of(c) << (g + b) | pixmap::green_of(c) << b | pixmap::blue_of(c);
        for (std::size_t i = bytes_per_pixel_; i-- > 0;) {
            pixel_bytes_.push_back(static_cast<std::uint8_t>(fields >> (8 * i)));
        }
    }
}

std::size_t DirectColourPacker::pack_row(const std::uint16_t* indices, std::size_t cols, std::uint8_t* out) const {
    const std::size_t bpp = bytes_per_pixel_;
    for (std::size_t x = 0; x < cols; ++x) {
        const std::uint8_t* src = pixel_bytes_.data() + indices[x] * bpp;
        for (std::size_t i = 0; i < bpp; ++i) *out++ = src[i];
    }
    return cols * bpp;
}

}  // namespace pcl
