// Delta row (PCL compression method 3) for one raster row: the row as the
// bytes that differ from the seed row, the row before as the printer holds
// it. Each command byte carries the number of bytes that follow (1-8, in
// its top three bits, less one) and how many bytes to leave as they are
// before them (its low five bits; 31 continues in further bytes, each added,
// until one below 255). What no command reaches keeps the seed's bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pcl {

// The longest a row of n bytes can become: two bytes for every byte at
// worst (one changed byte after each unchanged one).
constexpr std::size_t delta_row_room(std::size_t n) { return 2 * n + 1; }

// Encodes row[0..n) against the seed: seed[0..seed_length), zero past it.
// Writes into out (delta_row_room(n) bytes) and returns the length; stops
// and returns `limit` + 1 once the encoding grows past `limit`.
std::size_t delta_row(const std::uint8_t* row, std::size_t n, const std::uint8_t* seed, std::size_t seed_length,
                      std::uint8_t* out, std::size_t limit);

}  // namespace pcl
