// Where the bytes of a job, an image or a listing go: a file descriptor for
// the programs, memory for tests, a printer's device for the printer
// application. A sink takes every byte it is given or refuses the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace base {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Takes all n bytes; a failure refuses (base::Failure).
    virtual void write(const std::uint8_t* data, std::size_t n) = 0;
};

// A file descriptor (left open): a failed write refuses the run with
// "error writing output: REASON", so a full disk is never reported as
// success.
class FdSink final : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    void write(const std::uint8_t* data, std::size_t n) override;

private:
    int fd_;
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
