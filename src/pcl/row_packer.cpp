#include "pcl/row_packer.hpp"

#include <cstring>
#include <stdexcept>

namespace pcl {

namespace {

// Whole bytes of indices of `Bits` bits, high bits first, then the last
// byte filled with zeros: the width a constant, so the compiler unrolls it.
template <unsigned Bits>
std::size_t pack_indices(const std::uint16_t* indices, std::size_t cols, std::uint8_t* out) {
    constexpr std::size_t kPerByte = 8 / Bits;
    std::size_t n = 0;
    std::size_t x = 0;
    for (; x + kPerByte <= cols; x += kPerByte) {
        unsigned byte = 0;
        for (std::size_t j = 0; j < kPerByte; ++j) byte = byte << Bits | indices[x + j];
        out[n++] = static_cast<std::uint8_t>(byte);
    }
    if (x < cols) {
        unsigned byte = 0;
        for (std::size_t j = 0; j < kPerByte; ++j) byte = byte << Bits | (x + j < cols ? indices[x + j] : 0u);
        out[n++] = static_cast<std::uint8_t>(byte);
    }
    return n;
}

}  // namespace

std::size_t pack_index_row(const std::uint16_t* indices, std::size_t cols, int index_bits, std::uint8_t* out) {
    switch (index_bits) {
        case 1: return pack_indices<1>(indices, cols, out);
        case 2: return pack_indices<2>(indices, cols, out);
        case 4: return pack_indices<4>(indices, cols, out);
        case 8: return pack_indices<8>(indices, cols, out);
        default: throw std::logic_error("index width other than 1, 2, 4 or 8 bits");
    }
}

DirectColourPacker::DirectColourPacker(const RasterPlan& plan, std::span<const pixmap::Rgb> colours)
    : bytes_per_pixel_(plan.bytes_per_pixel()) {
    // A pixel is copied as (part of) one 32-bit word: the plan's fields must
    // fit three bytes, as every direct-colour plan of a job does.
    if (plan.uses_palette() || bytes_per_pixel_ < 1 || bytes_per_pixel_ > 3 ||
        plan.red_bits + plan.green_bits + plan.blue_bits != static_cast<int>(8 * bytes_per_pixel_)) {
        throw std::logic_error("direct-colour plan of other than 1 to 3 whole bytes a pixel");
    }
    pixel_words_.reserve(colours.size());
    const auto g = static_cast<unsigned>(plan.green_bits);
    const auto b = static_cast<unsigned>(plan.blue_bits);
    for (pixmap::Rgb c : colours) {
        // Red takes the high bits that round the pixel up to whole bytes.
        const std::uint32_t fields = pixmap::red_of(c) << (g + b) | pixmap::green_of(c) << b | pixmap::blue_of(c);
        std::uint8_t bytes[4] = {};
        for (std::size_t i = 0; i < bytes_per_pixel_; ++i) {
            bytes[i] = static_cast<std::uint8_t>(fields >> (8 * (bytes_per_pixel_ - 1 - i)));
        }
        std::uint32_t word;
        std::memcpy(&word, bytes, 4);
        pixel_words_.push_back(word);
    }
}

std::size_t DirectColourPacker::pack_row(const std::uint16_t* indices, std::size_t cols, std::uint8_t* out) const {
    const std::uint32_t* words = pixel_words_.data();
    switch (bytes_per_pixel_) {
        case 1:
            for (std::size_t x = 0; x < cols; ++x) std::memcpy(out + x, &words[indices[x]], 1);
            break;
        case 2:
#pragma GCC unroll 4
            for (std::size_t x = 0; x < cols; ++x) std::memcpy(out + 2 * x, &words[indices[x]], 2);
            break;
        default:
#pragma GCC unroll 4
            for (std::size_t x = 0; x < cols; ++x) std::memcpy(out + 3 * x, &words[indices[x]], 4);
            break;
    }
    return cols * bytes_per_pixel_;
}

}  // namespace pcl
