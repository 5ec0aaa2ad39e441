// Buffered byte output, for a job, an image or a listing. Bytes collect in
// a fixed buffer and go to the sink in large writes; a sink that cannot
// take them refuses the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/sink.hpp"
#include "base/page_buffer.hpp"

namespace base {

class Output {
public:
    explicit Output(ByteSink& sink);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void put(std::string_view text) { put_bytes(text.data(), text.size()); }
    void put_byte(std::uint8_t b) {
        if (used_ == capacity_) drain();
        buffer_[used_++] = b;
    }
    void put_bytes(const void* data, std::size_t n) {
        if (n > capacity_ - used_) {
            put_large(data, n);
            return;
        }
        std::memcpy(buffer_.get() + used_, data, n);
        used_ += n;
    }
    // A decimal number: "%d", and "%+d" with always a sign.
    void put_decimal(long value);
    void put_signed(long value);

    // Writes out everything buffered; refuses if any write failed.
    void flush();

    // From now on every byte that goes out also goes to `recorder` (null:
    // no longer), so that what was written can be written again. Flushes
    // first: only bytes put from now on are recorded. A recorder that
    // refuses bytes is let go: the output goes on without it.
    void record_into(ByteSink* recorder);

private:
    // Large writes: few system calls for a job of many megabytes.
    static constexpr std::size_t kCapacity = std::size_t{64} * 1024;
    void drain();
    void put_large(const void* data, std::size_t n);

    void write_out(const std::uint8_t* data, std::size_t n);

    ByteSink& sink_;
    ByteSink* recorder_ = nullptr;
    std::size_t capacity_ = kCapacity;
    PageBuffer buffer_;
    std::size_t used_ = 0;
};

}  // namespace base
