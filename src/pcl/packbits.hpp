// PackBits (PCL compression method 2) for one raster row.
//
// The encoded form is a sequence of runs, each led by a signed control byte:
//   k = 0..127     k + 1 literal bytes follow
//   k = -1..-127   one byte follows, repeated 1 - k times
// -128 (0x80) is never written. The choice of runs is fixed exactly, since
// every byte of the job matters: runs are found first, then neighbouring
// literals are merged up to 128 bytes, and a literal whose last byte equals
// the byte of a following short repeat hands that byte to the repeat.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pcl {

// Whether PackBits can make the row shorter at all. Only a repeat of three or
// more bytes saves anything: without three equal bytes in a row every repeat
// is a pair (two bytes out for two in) and every literal costs one control
// byte more than it holds, and no literal can hand a byte to a following
// pair. A row without such a triple is therefore sent raw; the check is far
// cheaper than encoding.
bool may_shorten(const std::uint8_t* row, std::size_t n);

// Encodes row[0..n) into out (room for 2 * n bytes) and returns the encoded
// length; n is at least 1. run_table is n bytes of working space.
std::size_t pack_bits(const std::uint8_t* row, std::size_t n, std::int8_t* run_table, std::uint8_t* out);

}  // namespace pcl
