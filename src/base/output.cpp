#include "base/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/failure.hpp"

namespace base {

Output::Output(int fd) : fd_(fd), buffer_(new std::uint8_t[kCapacity]) {}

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
    write_all(buffer_.get(), used_);
    used_ = 0;
}

void Output::put_large(const void* data, std::size_t n) {
    drain();
    if (n >= capacity_) {
        write_all(static_cast<const std::uint8_t*>(data), n);
    } else {
        std::memcpy(buffer_.get(), data, n);
        used_ = n;
    }
}

void Output::write_all(const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        ssize_t done = ::write(fd_, data, n);
        if (done < 0) {
            if (errno == EINTR) continue;
            fail(Message::write_error, {system_reason(errno)});
        }
        data += done;
        n -= static_cast<std::size_t>(done);
    }
}

}  // namespace base
