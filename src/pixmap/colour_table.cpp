#include "pixmap/colour_table.hpp"

#include <stdexcept>

namespace pixmap {

ColourTable::ColourTable(int capacity) : capacity_(capacity) {
    if (capacity < 1 || capacity > 65535) throw std::invalid_argument("colour table capacity");
    // At least four slots per colour keeps linear probes short.
    unsigned bits = 2;
    while ((1u << bits) < 4u * static_cast<unsigned>(capacity)) ++bits;
    shift_ = 32 - bits;
    mask_ = (1u << bits) - 1;
    keys_.assign(std::size_t{1} << bits, kEmpty);
    values_.assign(std::size_t{1} << bits, 0);
    keys_in_order_.reserve(static_cast<std::size_t>(capacity));
}

int ColourTable::add(std::uint32_t slot, std::uint32_t key) {
    if (size() == capacity_) return -1;
    keys_[slot] = key;
    values_[slot] = static_cast<std::uint16_t>(keys_in_order_.size());
    keys_in_order_.push_back(key);
    return values_[slot];
}

}  // namespace pixmap
