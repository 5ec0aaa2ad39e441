// Colour counting: the colour table gives each distinct colour an index in
// order of first appearance, up to a fixed number of colours, and is small
// enough to stay in the first-level cache while a whole image is counted.
// The colour set counts any number of colours exactly, without indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/mapped_memory.hpp"

namespace pixmap {

// A colour with samples of at most 8 bits, packed as 0xRRGGBB.
using Rgb = std::uint32_t;

inline Rgb pack_rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r << 16 | g << 8 | b; }
inline std::uint32_t red_of(Rgb c) { return c >> 16; }
inline std::uint32_t green_of(Rgb c) { return (c >> 8) & 0xFF; }
inline std::uint32_t blue_of(Rgb c) { return c & 0xFF; }

// A pixel's three bytes (red, green, blue, and one byte to spare after them)
// as one word in memory order: the key both counters work with. It becomes
// 0xRRGGBB only where a colour is kept.
inline std::uint32_t pixel_key(const std::uint8_t* px) {
    std::uint32_t word;
    std::memcpy(&word, px, 4);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return word & 0xFFFFFF;
#else
    return word >> 8;
#endif
}

class ColourTable {
public:
    // Room for up to kMaxCapacity colours; a fixed table size lets the hash
    // be a multiply and a constant shift.
    static constexpr int kMaxCapacity = 1024;
    explicit ColourTable(int capacity);

    // Indexes a row of pixels of three bytes (red, green, blue), storing
    // one index per pixel. `rgb` has one byte to spare after the row, since
    // each pixel is read as a word. False when a colour does not fit.
    bool index_row(const std::uint8_t* rgb, std::size_t cols, std::uint16_t* out);

    int size() const { return static_cast<int>(colours_.size()); }
    // The colours by index, that is in order of first appearance.
    const std::vector<Rgb>& colours() const { return colours_; }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;  // no 24-bit key
    // Eight slots per colour: most colours are found at the first probe.
    static constexpr unsigned kSlotBits = 13;
    static constexpr std::uint32_t kSlots = 1u << kSlotBits;
    static std::uint32_t slot_of(std::uint32_t key) { return (key * 0x9E3779B1u) >> (32 - kSlotBits); }
    int find(std::uint32_t key);
    int add(std::uint32_t slot, std::uint32_t key);

    std::unique_ptr<std::uint32_t[]> keys_;
    std::unique_ptr<std::uint16_t[]> values_;
    std::vector<Rgb> colours_;
    int capacity_;
};

// Every 24-bit colour as one bit: 2 MiB, whatever the image. Adding a pixel
// only sets its bit; the colours are counted once, at the end.
class ColourSet {
public:
    ColourSet();
    void add(Rgb colour);
    // A row of pixels of three bytes, with one byte to spare after it.
    void add_row(const std::uint8_t* rgb, std::size_t cols) {
        auto* const bits = static_cast<std::uint64_t*>(bits_.data());
        for (std::size_t x = 0; x < cols; ++x) {
            const std::uint32_t key = pixel_key(rgb + 3 * x);
            bits[key >> 6] |= std::uint64_t{1} << (key & 63);
        }
    }
    int count() const;

private:
    static constexpr std::size_t kWords = (std::size_t{1} << 24) / 64;
    base::MappedMemory bits_;  // zero pages from the kernel: nothing to clear
};

}  // namespace pixmap
