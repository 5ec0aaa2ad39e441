// PCL's compression methods for raster rows, by their numbers in "ESC*b#M",
// and sets of them: the methods a printer takes, and a page may use.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace pcl {

enum class Compression : std::uint8_t { uncompressed = 0, packbits = 2, delta_row = 3 };

class MethodSet {
public:
    constexpr MethodSet(std::initializer_list<Compression> methods) {
        for (Compression m : methods) bits_ |= 1u << static_cast<unsigned>(m);
    }
    constexpr bool has(Compression method) const { return (bits_ >> static_cast<unsigned>(method) & 1u) != 0; }

private:
    unsigned bits_ = 0;
};

// Every row as it is (-nopack).
inline constexpr MethodSet kUncompressedOnly{Compression::uncompressed};

}  // namespace pcl
