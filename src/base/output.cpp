#include "base/output.hpp"

#include <cstdio>

namespace base {

Output::Output(ByteSink& sink) : sink_(sink), buffer_(new std::uint8_t[kCapacity]) {}

void Output::put_decimal(long value) {
    char text[24];
    int n = std::snprintf(text, sizeof text, "%ld", value);
    put_bytes(text, static_cast<std::size_t>(n));
}

void Output::put_signed(long value) {
    char text[24];
    int n = std::snprintf(text, sizeof text, "%+ld", value);
    put_bytes(text, static_cast<std::size_t>(n));
}

void Output::flush() { drain(); }

void Output::drain() {
    if (used_ > 0) sink_.write(buffer_.get(), used_);
    used_ = 0;
}

void Output::put_large(const void* data, std::size_t n) {
    drain();
    if (n >= capacity_) {
        sink_.write(static_cast<const std::uint8_t*>(data), n);
    } else {
        std::memcpy(buffer_.get(), data, n);
        used_ = n;
    }
}

}  // namespace base
