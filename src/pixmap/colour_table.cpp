#include "pixmap/colour_table.hpp"

#include <cstring>
#include <stdexcept>

#include "base/bits.hpp"

namespace pixmap {

namespace {

Rgb rgb_of(std::uint32_t key) {
    std::uint8_t px[4] = {};
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    key <<= 8;
#endif
    std::memcpy(px, &key, 4);
    return pack_rgb(px[0], px[1], px[2]);
}

}  // namespace

ColourTable::ColourTable(int capacity) : capacity_(capacity) {
    if (capacity < 1 || capacity > kMaxCapacity) throw std::invalid_argument("colour table capacity");
    keys_.reset(new std::uint32_t[kSlots]);
    values_.reset(new std::uint16_t[kSlots]());
    for (std::uint32_t i = 0; i < kSlots; ++i) keys_[i] = kEmpty;
    colours_.reserve(static_cast<std::size_t>(capacity));
}

int ColourTable::find(std::uint32_t key) {
    for (std::uint32_t slot = slot_of(key);; slot = (slot + 1) & (kSlots - 1)) {
        if (keys_[slot] == key) return values_[slot];
        if (keys_[slot] == kEmpty) return add(slot, key);
    }
}

int ColourTable::add(std::uint32_t slot, std::uint32_t key) {
    if (size() == capacity_) return -1;
    keys_[slot] = key;
    values_[slot] = static_cast<std::uint16_t>(colours_.size());
    colours_.push_back(rgb_of(key));
    return values_[slot];
}

bool ColourTable::index_row(const std::uint8_t* rgb, std::size_t cols, std::uint16_t* out) {
    // The table's arrays in locals: they stay in registers across the loop,
    // whose only call is the rare one that adds a colour. Every pixel is
    // looked up: a hit at the first probe costs about as much as comparing
    // with the previous pixel first, and noisy images never match that.
    const std::uint32_t* const keys = keys_.get();
    const std::uint16_t* const values = values_.get();
    for (std::size_t x = 0; x < cols; ++x) {
        const std::uint32_t key = pixel_key(rgb + 3 * x);
        // The first probe inline; a collision or a new colour calls out.
        const std::uint32_t slot = slot_of(key);
        const int index = keys[slot] == key ? values[slot] : find(key);
        if (index < 0) return false;
        out[x] = static_cast<std::uint16_t>(index);
    }
    return true;
}

ColourSet::ColourSet() : bits_(kWords * sizeof(std::uint64_t)) {}

void ColourSet::add(Rgb colour) {
    const std::uint8_t px[4] = {static_cast<std::uint8_t>(red_of(colour)), static_cast<std::uint8_t>(green_of(colour)),
                                static_cast<std::uint8_t>(blue_of(colour)), 0};
    add_row(px, 1);
}

int ColourSet::count() const {
    const auto* bits = static_cast<const std::uint64_t*>(bits_.data());
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < kWords; ++i) n += static_cast<std::uint64_t>(base::count_ones(bits[i]));
    return static_cast<int>(n);
}

}  // namespace pixmap
