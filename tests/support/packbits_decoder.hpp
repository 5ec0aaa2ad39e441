// An independent PackBits decoder for checking the encoder: it knows only the
// format, not how the encoder chooses its runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace test_support {

// The decoded row, or nothing when the data is malformed (a run past the
// end, or the control byte 0x80, which the encoder never writes).
inline std::optional<std::string> unpack_bits(const std::string& packed) {
    std::string row;
    std::size_t i = 0;
    while (i < packed.size()) {
        const auto k = static_cast<std::int8_t>(packed[i++]);
        if (k == -128) return std::nullopt;
        if (k >= 0) {
            const std::size_t n = static_cast<std::size_t>(k) + 1;
            if (i + n > packed.size()) return std::nullopt;
            row.append(packed, i, n);
            i += n;
        } else {
            if (i >= packed.size()) return std::nullopt;
            row.append(static_cast<std::size_t>(1 - k), packed[i++]);
        }
    }
    return row;
}

}  // namespace test_support
