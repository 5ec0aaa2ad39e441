#include "base/output.hpp"

#include <cstdio>

namespace base {

Output::Output(ByteSink& sink) : sink_(sink), buffer_(page_buffer(kCapacity)) {}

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

void Output::record_into(ByteSink* recorder) {
    // Bytes already buffered still go to the previous recorder.
    flush();
    recorder_ = recorder;
}

// A recorder that fails is let go before its failure goes on: the output
// itself, and the job's end after it, are still written.
void Output::write_out(const std::uint8_t* data, std::size_t n) {
    sink_.write(data, n);
    if (recorder_ == nullptr) return;
    ByteSink* recorder = recorder_;
    recorder_ = nullptr;
    recorder->write(data, n);
    recorder_ = recorder;
}

// The buffer is emptied before it goes out: bytes whose writing failed are
// never written again by a later flush.
void Output::drain() {
    const std::size_t n = used_;
    used_ = 0;
    if (n > 0) write_out(buffer_.get(), n);
}

void Output::put_large(const void* data, std::size_t n) {
    // Draining first keeps the bytes in order.
    drain();
    if (n >= capacity_) {
        write_out(static_cast<const std::uint8_t*>(data), n);
    } else {
        std::memcpy(buffer_.get(), data, n);
        used_ = n;
    }
}

}  // namespace base
