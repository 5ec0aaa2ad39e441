#include "base/sink.hpp"

#include <unistd.h>

#include <cerrno>

#include "base/failure.hpp"

namespace base {

void FdSink::write(const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        const ssize_t done = ::write(fd_, data, n);
        if (done < 0) {
            if (errno == EINTR) continue;
            fail(Message::write_error, {system_reason(errno)});
        }
        data += done;
        n -= static_cast<std::size_t>(done);
    }
}

}  // namespace base
