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

// Room for a row of n bytes: at worst two bytes for every byte (one changed
// byte after each unchanged one), and 8 more, since runs are copied as
// whole words.
constexpr std::size_t delta_row_room(std::size_t n) { return 2 * n + 9; }
// The working space delta_row needs: one bit a byte, in 64-bit words.
constexpr std::size_t delta_row_scratch(std::size_t n) { return (n + 63) / 64; }

// Encodes row[0..n) against seed[0..n) into out (delta_row_room(n) bytes)
// and returns the length, or `limit` + 1 as soon as it is known to take
// more than `limit`: first from the number of bytes that changed (each is
// sent, with a command byte for every eight), so that a row of noise costs
// one quick pass. Both rows may be read in whole 8-byte words past n (the
// row buffers' slack); `changed` is delta_row_scratch(n) words.
std::size_t delta_row(const std::uint8_t* row, const std::uint8_t* seed, std::size_t n, std::uint8_t* out,
                      std::size_t limit, std::uint64_t* changed);

}  // namespace pcl
