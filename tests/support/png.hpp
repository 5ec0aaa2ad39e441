// PNG files of any colour type, written plainly (stored deflate blocks), so that
// tests can hand CUPS an image in the format its users print most.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

inline std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline std::string big_endian(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

inline std::string png_chunk(const std::string& type, const std::string& data) {
    return big_endian(static_cast<std::uint32_t>(data.size())) + type + data + big_endian(crc32(type + data));
}

// A PNG whose image data, before compression, is `filtered` (each row after
// its filter byte, pass after pass when `interlaced`, in Adam7's order).
inline std::string png_of_filtered(std::uint32_t width, std::uint32_t height, int bits, int colour,
                                   const std::string& filtered, const std::string& chunks, bool interlaced) {
    std::string zlib = "\x78\x01";
    std::uint32_t a = 1, b = 0;
    for (char ch : filtered) {
        const auto c = static_cast<unsigned char>(ch);
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    for (std::size_t at = 0; at < filtered.size() || at == 0; at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, filtered.size() - at);
        zlib.push_back(at + n == filtered.size() ? '\x01' : '\x00');
        zlib += {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(~n), static_cast<char>(~n >> 8)};
        zlib.append(filtered, at, n);
        if (filtered.empty()) break;
    }
    zlib += big_endian(b << 16 | a);
    const std::string header =
        big_endian(width) + big_endian(height) +
        std::string{static_cast<char>(bits), static_cast<char>(colour), 0, 0, static_cast<char>(interlaced ? 1 : 0)};
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) + chunks + png_chunk("IDAT", zlib) +
           png_chunk("IEND", "");
}

// A PNG of `rows` rows of `row_bytes` bytes each (`raw`, without filter
// bytes) of bit depth `bits` and colour type `colour`; `chunks` (a palette,
// transparency) go before the pixels.
inline std::string png_image(std::uint32_t width, std::uint32_t height, int bits, int colour, const std::string& raw,
                             std::size_t row_bytes, const std::string& chunks = "") {
    std::string filtered;  // each row after filter byte 0
    for (std::size_t at = 0; at < raw.size(); at += row_bytes) {
        filtered.push_back('\0');
        filtered.append(raw, at, row_bytes);
    }
    return png_of_filtered(width, height, bits, colour, filtered, chunks, false);
}

// `rgb` holds width * height pixels of three bytes, row by row.
inline std::string png_of(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgb) {
    return png_image(width, height, 8, 2, std::string(rgb.begin(), rgb.end()), 3 * std::size_t{width});
}

}  // namespace test_support
