// Counting the bits of a word without the population count instruction,
// which the baseline x86-64 the programs are built for does not have (the
// library call that stands in for it is several times slower).
#pragma once

#include <cstdint>

namespace base {

// The bits set in x, counted in parallel within the word.
inline int count_ones(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

}  // namespace base
