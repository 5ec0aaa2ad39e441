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

class ColourTable {
public:
    explicit ColourTable(int capacity);

    // The colour's index, adding it when new; -1 when it is new and the
    // table already holds `capacity` colours.
    int index_of(Rgb colour);

    int size() const { return static_cast<int>(colours_.size()); }
    // The colours by index, that is in order of first appearance.
    const std::vector<Rgb>& colours() const { return colours_; }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;  // no 24-bit colour
    std::vector<std::uint32_t> keys_;
    std::vector<std::uint16_t> values_;
    std::vector<Rgb> colours_;
    std::uint32_t shift_;
    int capacity_;
};

}  // namespace pixmap
