// PCL's compression methods for raster rows, as a table of functions with
// one signature, indexed by the method's number in "ESC*b#M":
//
//   0  uncompressed   the row's bytes as they are
//   1  run length     pairs: a count (repeats minus 1), then the byte
//   2  PackBits       a control byte k: 0 to 127, k + 1 literal bytes follow;
//                     -1 to -127, one byte follows, repeated 1 - k times;
//                     -128, nothing (no operation)
//   3  delta row      a command byte (bytes to replace minus 1 in its top
//                     three bits, offset in its low five; an offset of 31
//                     takes further offset bytes until one below 255),
//                     then the replacement bytes: the seed row edited
//
// Each writes into `row`, which holds the seed row (the row before, zeros
// after End Raster Graphics) for delta rows and zeros for the others, and
// returns how many bytes of the row the data describes. Bytes past the end
// of `row` are dropped, as a printer clips a row at the source raster
// width (other drivers send rows longer than their width); data that stops
// inside a run refuses with "at byte N: ...", N being `offset`, the
// transfer command's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace decode {

using Decompress = std::size_t (*)(std::span<const std::uint8_t> data, std::span<std::uint8_t> row, std::size_t offset);

std::size_t uncompressed(std::span<const std::uint8_t> data, std::span<std::uint8_t> row, std::size_t offset);
std::size_t run_length(std::span<const std::uint8_t> data, std::span<std::uint8_t> row, std::size_t offset);
std::size_t packbits(std::span<const std::uint8_t> data, std::span<std::uint8_t> row, std::size_t offset);
std::size_t delta_row(std::span<const std::uint8_t> data, std::span<std::uint8_t> row, std::size_t offset);

inline constexpr std::array<Decompress, 4> kDecompress = {uncompressed, run_length, packbits, delta_row};

// Whether a method edits the seed row (and so starts from it).
inline constexpr bool edits_seed_row(int method) { return method == 3; }

}  // namespace decode
