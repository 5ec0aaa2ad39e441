// Fuzz target: any bytes as a raster row. The PackBits form must decode back
// to the row, stay within twice its length, never use the control byte 0x80,
// and only rows that may shorten may come out shorter.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pcl/packbits.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::vector<std::int8_t> runs(size);
    std::vector<std::uint8_t> packed(2 * size);
    const std::size_t n = pcl::pack_bits(data, size, runs.data(), packed.data());
    if (n > 2 * size) __builtin_trap();
    if (n < size && !pcl::may_shorten(data, size)) __builtin_trap();

    std::vector<std::uint8_t> row;
    for (std::size_t i = 0; i < n;) {
        const auto k = static_cast<std::int8_t>(packed[i++]);
        if (k == -128) __builtin_trap();
        if (k >= 0) {
            for (int j = 0; j <= k; ++j) row.push_back(packed[i++]);
        } else {
            row.insert(row.end(), static_cast<std::size_t>(1 - k), packed[i++]);
        }
    }
    if (row.size() != size || !std::equal(row.begin(), row.end(), data)) __builtin_trap();
    return 0;
}
