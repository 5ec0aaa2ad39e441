#include "base/sink.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "base/failure.hpp"

namespace base {

namespace {

// How long a job that is ending may wait for its output to go on.
constexpr long long kEndingWriteMs = 1000;
// A write no larger than this goes through whole once poll says the
// descriptor can take one (a pipe's atomic write).
constexpr std::size_t kEndingChunk = 4096;

long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void FdSink::write(const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        if (stop_ != nullptr && stop_->requested()) {
            write_ending(data, n);
            return;
        }
        const ssize_t done = ::write(fd_, data, n);
        if (done < 0) {
            if (errno == EINTR) continue;
            fail(Message::write_error, {system_reason(errno)});
        }
        data += done;
        n -= static_cast<std::size_t>(done);
    }
}

void FdSink::write_ending(const std::uint8_t* data, std::size_t n) {
    if (deadline_ms_ < 0) deadline_ms_ = now_ms() + kEndingWriteMs;
    while (n > 0) {
        const long long left = deadline_ms_ - now_ms();
        pollfd ready{fd_, POLLOUT, 0};
        const int got = left > 0 ? ::poll(&ready, 1, static_cast<int>(left)) : 0;
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) fail(Message::cancelled);
        const ssize_t done = ::write(fd_, data, std::min(n, kEndingChunk));
        if (done < 0) {
            if (errno == EINTR) continue;
            fail(Message::write_error, {system_reason(errno)});
        }
        data += done;
        n -= static_cast<std::size_t>(done);
    }
}

}  // namespace base
