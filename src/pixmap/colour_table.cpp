#include "pixmap/colour_table.hpp"

#include <stdexcept>

namespace pixmap {

ColourTable::ColourTable(int capacity) : capacity_(capacity) {
    if (capacity < 1 || capacity > 65535) throw std::invalid_argument("colour table capacity");
    // At least four slots per colour keeps linear probes short.
    unsigned bits = 2;
    while ((1u << bits) < 4u * static_cast<unsigned>(capacity)) ++bits;
    shift_ = 32 - bits;
    keys_.assign(std::size_t{1} << bits, kEmpty);
    values_.assign(std::size_t{1} << bits, 0);
    colours_.reserve(static_cast<std::size_t>(capacity));
}

int ColourTable::index_of(Rgb colour) {
    const std::uint32_t mask = static_cast<std::uint32_t>(keys_.size() - 1);
    std::uint32_t slot = (colour * 0x9E3779B1u) >> shift_;
    for (;; slot = (slot + 1) & mask) {
        if (keys_[slot] == colour) return values_[slot];
        if (keys_[slot] == kEmpty) break;
    }
    if (size() == capacity_) return -1;
    keys_[slot] = colour;
    values_[slot] = static_cast<std::uint16_t>(colours_.size());
    colours_.push_back(colour);
    return values_[slot];
}

}  // namespace pixmap
