#include "decode/pixels.hpp"

#include <algorithm>
#include <string>

#include "base/failure.hpp"

namespace decode {

namespace {

// The loops that expand a row into pixels. Under the fuzzer, tracing their
// every comparison costs more than the decoding and guides it nowhere: what
// reaches them is decided by the commands and the row data, whose code stays
// instrumented (and the sanitizers check these loops as any other).
#if defined(__clang__) && defined(PCLRASTER_FUZZING)
#define PIXEL_LOOP __attribute__((no_sanitize("coverage")))
#else
#define PIXEL_LOOP
#endif

// Reads fields of 1 to 16 bits, high bit first, from a row.
class BitReader {
public:
    explicit BitReader(const std::uint8_t* bytes) : bytes_(bytes) {}
    PIXEL_LOOP std::uint32_t read(int width) {
        while (available_ < width) {
            bits_ = bits_ << 8 | *bytes_++;
            available_ += 8;
        }
        available_ -= width;
        return static_cast<std::uint32_t>(bits_ >> available_) & ((1u << width) - 1);
    }

private:
    const std::uint8_t* bytes_;
    std::uint64_t bits_ = 0;  // bytes taken, the unread bits at the bottom
    int available_ = 0;
};

// The largest value a colour field can hold, or at least as much as any
// palette entry holds.
std::uint32_t field_limit(const RasterImage& image) {
    const ImageConfig& c = image.config;
    if (c.encoding == 3) return (1u << std::max({c.field_bits[0], c.field_bits[1], c.field_bits[2]})) - 1;
    return image.palette_limit;
}

// A pixel's samples as they go out: a byte each, or two, high byte first.
PIXEL_LOOP void put_samples(std::uint8_t* out, const std::array<std::uint32_t, 3>& rgb, bool wide) {
    for (std::uint32_t v : rgb) {
        if (wide) *out++ = static_cast<std::uint8_t>(v >> 8);
        *out++ = static_cast<std::uint8_t>(v);
    }
}

// A palette colour's 3 or 6 bytes, copied one by one: far cheaper than a
// call for so few.
PIXEL_LOOP void copy_pixel(std::uint8_t* out, const std::array<std::uint8_t, 6>& colour, std::size_t bytes) {
    out[0] = colour[0];
    out[1] = colour[1];
    out[2] = colour[2];
    if (bytes == 3) return;
    out[3] = colour[3];
    out[4] = colour[4];
    out[5] = colour[5];
}

std::uint32_t u16(const std::uint8_t* b) { return static_cast<std::uint32_t>(b[0] << 8 | b[1]); }

[[noreturn]] void refuse(base::Message message, std::size_t offset) { base::fail(message, {std::to_string(offset)}); }

}  // namespace

ImageConfig read_configuration(std::span<const std::uint8_t> data, std::size_t offset) {
    if (data.size() != 6 && data.size() != 18) refuse(base::Message::configuration_size, offset);
    const std::uint8_t* d = data.data();
    ImageConfig config;
    config.encoding = d[1];
    config.index_bits = d[2];
    config.field_bits = {d[3], d[4], d[5]};
    config.long_form = data.size() == 18;
    if (config.long_form) config.white = {u16(d + 6), u16(d + 8), u16(d + 10)};
    if (d[0] != 0) refuse(base::Message::colour_space, offset);
    if (config.encoding == 1) {
        if (config.index_bits < 1 || config.index_bits > 8) refuse(base::Message::index_bits, offset);
    } else if (config.encoding == 3) {
        for (int bits : config.field_bits) {
            if (bits < 1 || bits > 16) refuse(base::Message::field_bits, offset);
        }
    } else {
        refuse(base::Message::pixel_encoding, offset);
    }
    return config;
}

std::uint32_t declared_maxval(const RasterImage& image) {
    const ImageConfig& c = image.config;
    const auto& w = c.white;
    if (c.long_form && w[0] == w[1] && w[1] == w[2] && w[0] > 0) return w[0];
    if (c.encoding == 3) return field_limit(image);
    return 255;
}

void LargestValue::start(const RasterImage& image) {
    scan_ = field_limit(image) > declared_maxval(image);
    largest_ = 0;
    used_.fill(false);
}

PIXEL_LOOP void LargestValue::add_row(const RasterImage& image, std::span<const std::uint8_t> row) {
    if (!scan_) return;
    const auto cols = static_cast<std::size_t>(image.width);
    const ImageConfig& config = image.config;
    BitReader bits(row.data());
    // Through a pointer: an index of at most 8 bits is always in range.
    bool* const used = used_.data();
    if (config.encoding == 1 && config.index_bits == 8) {
        for (std::size_t x = 0; x < cols; ++x) used[row[x]] = true;
        return;
    }
    if (config.encoding == 1) {
        for (std::size_t x = 0; x < cols; ++x) used[bits.read(config.index_bits)] = true;
        return;
    }
    std::uint32_t largest = largest_;
    for (std::size_t x = 0; x < cols; ++x) {
        for (int bits_of_field : config.field_bits) largest = std::max(largest, bits.read(bits_of_field));
    }
    largest_ = largest;
}

std::uint32_t LargestValue::maxval(const RasterImage& image) const {
    std::uint32_t largest = largest_;
    for (std::size_t i = 0; i < used_.size(); ++i) {
        const auto& c = (*image.palette)[i];
        if (used_[i]) largest = std::max({largest, c[0], c[1], c[2]});
    }
    return std::max(declared_maxval(image), largest);
}

PixelExpander::PixelExpander(const RasterImage& image, std::uint32_t maxval)
    : image_(image), wide_(maxval > 255), pixels_((wide_ ? 6 : 3) * static_cast<std::size_t>(image.width)) {
    if (image.config.encoding != 1) return;
    for (std::size_t i = 0; i < colour_bytes_.size(); ++i)
        put_samples(colour_bytes_[i].data(), (*image.palette)[i], wide_);
}

PIXEL_LOOP std::span<const std::uint8_t> PixelExpander::expand(std::span<const std::uint8_t> row) {
    const auto cols = static_cast<std::size_t>(image_.width);
    const std::size_t pixel_bytes = wide_ ? 6 : 3;
    const ImageConfig& config = image_.config;
    std::uint8_t* px = pixels_.data();
    if (config.encoding == 1) {
        // Through a pointer: an index of at most 8 bits is always in range.
        const std::array<std::uint8_t, 6>* const colours = colour_bytes_.data();
        const auto width = static_cast<unsigned>(config.index_bits);
        if (8 % width == 0) {
            // Whole indices in every byte: taken a byte at a time.
            const unsigned mask = (1u << width) - 1;
            std::size_t x = 0;
            for (std::size_t i = 0; x < cols; ++i) {
                const unsigned byte = row[i];
                for (unsigned shift = 8 - width;; shift -= width) {
                    copy_pixel(px, colours[(byte >> shift) & mask], pixel_bytes);
                    px += pixel_bytes;
                    if (++x == cols || shift == 0) break;
                }
            }
            return pixels_;
        }
        BitReader bits(row.data());
        for (std::size_t x = 0; x < cols; ++x, px += pixel_bytes) {
            copy_pixel(px, colours[bits.read(config.index_bits)], pixel_bytes);
        }
        return pixels_;
    }
    const auto [r, g, b] = config.field_bits;
    // Eight bits a primary are the samples themselves.
    if (r == 8 && g == 8 && b == 8 && !wide_ && row.size() >= 3 * cols) return row.first(3 * cols);
    BitReader bits(row.data());
    for (std::size_t x = 0; x < cols; ++x, px += pixel_bytes)
        put_samples(px, {bits.read(r), bits.read(g), bits.read(b)}, wide_);
    return pixels_;
}

}  // namespace decode
