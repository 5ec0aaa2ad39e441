// Rows built field by field, as the job's rows are defined: each field's low
// `width` bits, high bit first, right after the previous field, and the last
// byte completed with zero bits. The oracle for the whole-row packers.
#pragma once

#include <cstdint>
#include <string>

namespace test_support {

class FieldPacker {
public:
    void append(std::uint32_t value, int width) {
        for (int bit = width - 1; bit >= 0; --bit) {
            const std::uint32_t next = (value >> static_cast<unsigned>(bit)) & 1u;
            partial_ = static_cast<std::uint8_t>(static_cast<std::uint32_t>(partial_) << 1u | next);
            if (++used_ == 8) {
                row_.push_back(static_cast<char>(partial_));
                partial_ = 0;
                used_ = 0;
            }
        }
    }
    // The row so far with its last byte completed.
    std::string row() const { return used_ == 0 ? row_ : row_ + static_cast<char>(partial_ << (8 - used_)); }

private:
    std::string row_;
    std::uint8_t partial_ = 0;
    int used_ = 0;
};

}  // namespace test_support
