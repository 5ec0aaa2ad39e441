#include "pcl/delta_row.hpp"

#include <algorithm>

namespace pcl {

std::size_t delta_row(const std::uint8_t* row, std::size_t n, const std::uint8_t* seed, std::size_t seed_length,
                      std::uint8_t* out, std::size_t limit) {
    const auto seed_at = [&](std::size_t i) -> std::uint8_t { return i < seed_length ? seed[i] : 0; };
    std::size_t length = 0;
    std::size_t at = 0;  // the first byte no command has reached
    std::size_t i = 0;
    while (i < n) {
        if (row[i] == seed_at(i)) {
            ++i;
            continue;
        }
        // A run of changed bytes from i, at most eight.
        std::size_t end = i + 1;
        while (end < n && end - i < 8 && row[end] != seed_at(end)) ++end;
        const std::size_t count = end - i;
        std::size_t offset = i - at;
        const std::size_t cost = 1 + (offset >= 31 ? (offset - 31) / 255 + 1 : 0) + count;
        if (length + cost > limit) return limit + 1;
        out[length++] = static_cast<std::uint8_t>((count - 1) << 5 | std::min<std::size_t>(offset, 31));
        if (offset >= 31) {
            offset -= 31;
            for (; offset >= 255; offset -= 255) out[length++] = 255;
            out[length++] = static_cast<std::uint8_t>(offset);
        }
        for (std::size_t k = i; k < end; ++k) out[length++] = row[k];
        at = end;
        i = end;
    }
    return length;
}

}  // namespace pcl
