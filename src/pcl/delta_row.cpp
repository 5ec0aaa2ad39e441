#include "pcl/delta_row.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/bits.hpp"

namespace pcl {

namespace {

std::uint64_t word_at(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// One bit for each of the 8 bytes at row and seed, set where they differ;
// bit k for byte k.
unsigned changed_bytes(const std::uint8_t* row, const std::uint8_t* seed) {
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t x = word_at(row) ^ word_at(seed);
        constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
        // The top bit of every byte that is not zero, gathered into 8 bits.
        const std::uint64_t top = (((x & kLow7) + kLow7) | x) & ~kLow7;
        return static_cast<unsigned>(((top >> 7) * 0x0102040810204080) >> 56);
    } else {
        unsigned bits = 0;
        for (unsigned k = 0; k < 8; ++k) bits |= (row[k] != seed[k] ? 1u : 0u) << k;
        return bits;
    }
}

}  // namespace

std::size_t delta_row(const std::uint8_t* row, const std::uint8_t* seed, std::size_t n, std::uint8_t* out,
                      std::size_t limit, std::uint64_t* changed) {
    // Which bytes changed, 64 to a word; none past n.
    const std::size_t words = delta_row_scratch(n);
    std::size_t count_changed = 0;
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t bits = 0;
        for (std::size_t k = 0; k < 8 && 64 * w + 8 * k < n; ++k) {
            const std::size_t at = 64 * w + 8 * k;
            bits |= std::uint64_t{changed_bytes(row + at, seed + at)} << (8 * k);
        }
        if (64 * w + 64 > n) bits &= (std::uint64_t{1} << (n - 64 * w)) - 1;
        changed[w] = bits;
        count_changed += static_cast<std::size_t>(base::count_ones(bits));
    }
    if (count_changed + (count_changed + 7) / 8 > limit) return limit + 1;
    // The bits of bytes i, i + 1, ... (zeros past n).
    const auto bits_from = [&](std::size_t i) {
        const std::size_t w = i / 64, b = i % 64;
        std::uint64_t window = changed[w] >> b;
        if (b != 0 && w + 1 < words) window |= changed[w + 1] << (64 - b);
        return window;
    };

    std::size_t length = 0;
    std::size_t at = 0;  // the first byte no command has reached
    std::size_t i = 0;   // the byte whose bit is the window's lowest
    while (i < n) {
        std::uint64_t window = bits_from(i);
        std::size_t seen = 64;  // bits of the window still to read
        while (window != 0) {
            const auto skip = static_cast<std::size_t>(std::countr_zero(window));
            i += skip;
            window >>= skip;
            seen -= skip;
            // A run of changed bytes from i, at most eight; one that may go
            // on past the window is read again from a new one.
            const auto ones = static_cast<std::size_t>(std::countr_one(window));
            if (ones == seen && seen < 8) break;
            const std::size_t count = std::min<std::size_t>(8, ones);
            std::size_t offset = i - at;
            const std::size_t cost = 1 + (offset >= 31 ? (offset - 31) / 255 + 1 : 0) + count;
            if (length + cost > limit) return limit + 1;
            out[length++] = static_cast<std::uint8_t>((count - 1) << 5 | std::min<std::size_t>(offset, 31));
            if (offset >= 31) {
                offset -= 31;
                for (; offset >= 255; offset -= 255) out[length++] = 255;
                out[length++] = static_cast<std::uint8_t>(offset);
            }
            std::memcpy(out + length, row + i, 8);  // whole, for speed: `out` has the room
            length += count;
            i += count;
            at = i;
            window >>= count;
            seen -= count;
        }
        if (window == 0) i += seen;  // the rest of the window had no change
    }
    return length;
}

}  // namespace pcl
