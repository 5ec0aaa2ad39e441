// Colour counting: gives each distinct colour an index in order of first
// appearance, up to a fixed number of colours. The table is small enough to
// stay in the first-level cache while a whole image is counted.
#pragma once

#include <cstdint>
#include <vector>

namespace pixmap {

// A colour with samples of at most 8 bits, packed as 0xRRGGBB.
using Rgb = std::uint32_t;

inline Rgb pack_rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r << 16 | g << 8 | b; }
inline std::uint32_t red_of(Rgb c) { return c >> 16; }
inline std::uint32_t green_of(Rgb c) { return (c >> 8) & 0xFF; }
inline std::uint32_t blue_of(Rgb c) { return c & 0xFF; }

// Keys are any 24-bit values; the reader uses the pixel's three bytes as
// they lie in memory, which saves assembling them into 0xRRGGBB.
class ColourTable {
public:
    explicit ColourTable(int capacity);

    // The key's index, adding it when new; -1 when it is new and the table
    // already holds `capacity` keys.
    int index_of(std::uint32_t key) {
        std::uint32_t slot = (key * 0x9E3779B1u) >> shift_;
        for (;; slot = (slot + 1) & mask_) {
            if (keys_[slot] == key) return values_[slot];
            if (keys_[slot] == kEmpty) return add(slot, key);
        }
    }

    int size() const { return static_cast<int>(keys_in_order_.size()); }
    // The keys by index, that is in order of first appearance.
    const std::vector<std::uint32_t>& keys() const { return keys_in_order_; }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;  // no 24-bit key
    int add(std::uint32_t slot, std::uint32_t key);

    std::vector<std::uint32_t> keys_;
    std::vector<std::uint16_t> values_;
    std::vector<std::uint32_t> keys_in_order_;
    std::uint32_t shift_;
    std::uint32_t mask_;
    int capacity_;
};

}  // namespace pixmap
