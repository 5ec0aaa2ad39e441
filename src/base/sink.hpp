// Where the bytes of a job, an image or a listing go: a file descriptor for
// the programs, memory for tests, a printer's device for the printer
// application. A sink takes every byte it is given or refuses the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/stop.hpp"

namespace base {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Takes all n bytes; a failure refuses (base::Failure).
    virtual void write(const std::uint8_t* data, std::size_t n) = 0;
};

// A file descriptor (left open): a failed write refuses the run with
// "error writing output: REASON", so a full disk is never reported as
// success. Once `stop` asks (the job is ending), a write that cannot go on
// is given up within a second, so that a stalled printer cannot hold a
// cancelled job.
class FdSink final : public ByteSink {
public:
    explicit FdSink(int fd, const StopToken* stop = nullptr) : fd_(fd), stop_(stop) {}
    void write(const std::uint8_t* data, std::size_t n) override;

private:
    // Writes after a stop: small writes, each when the descriptor can take
    // one, until the deadline.
    void write_ending(const std::uint8_t* data, std::size_t n);

    int fd_;
    const StopToken* stop_;
    long long deadline_ms_ = -1;  // on the monotonic clock, once a stop is seen
};

// Bytes kept in memory, for tests and fuzz targets.
class MemorySink final : public ByteSink {
public:
    void write(const std::uint8_t* data, std::size_t n) override {
        bytes_.append(reinterpret_cast<const char*>(data), n);
    }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

}  // namespace base
