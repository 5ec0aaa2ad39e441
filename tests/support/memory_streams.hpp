// Bytes in memory as the programs' own input and output, for tests and fuzz
// targets that run a conversion in-process: both go through memory files,
// read and written as the programs read and write any file.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "base/input.hpp"
#include "base/output.hpp"

namespace test_support {

// An Input over a copy of the bytes given.
class BytesInput {
public:
    BytesInput(const void* data, std::size_t size)
        : fd_(make_file(data, size)), in_(base::Input::open_file("/proc/self/fd/" + std::to_string(fd_))) {}
    explicit BytesInput(const std::string& bytes) : BytesInput(bytes.data(), bytes.size()) {}
    BytesInput(const BytesInput&) = delete;
    BytesInput& operator=(const BytesInput&) = delete;
    ~BytesInput() { ::close(fd_); }
    base::Input& input() { return in_; }

private:
    static int make_file(const void* data, std::size_t size) {
        const int fd = ::memfd_create("input", 0);
        const auto* bytes = static_cast<const char*>(data);
        std::size_t done = 0;
        while (fd >= 0 && done < size) {
            const ssize_t n = ::write(fd, bytes + done, size - done);
            if (n <= 0) throw std::runtime_error("cannot write a memory file");
            done += static_cast<std::size_t>(n);
        }
        if (fd < 0) throw std::runtime_error("cannot make a memory file");
        return fd;
    }
    int fd_;
    base::Input in_;
};

// An Output whose bytes can be read back.
class CapturedOutput {
public:
    CapturedOutput() : fd_(::memfd_create("output", 0)), out_(fd_) {}
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;
    ~CapturedOutput() { ::close(fd_); }
    base::Output& output() { return out_; }

    // Everything written so far, the output flushed first.
    std::string bytes() {
        out_.flush();
        return written();
    }
    // Everything that reached the file, without flushing: what a failure left.
    std::string written() const {
        std::string all;
        char chunk[65536];
        ssize_t n;
        for (off_t at = 0; (n = ::pread(fd_, chunk, sizeof chunk, at)) > 0; at += n) {
            all.append(chunk, static_cast<std::size_t>(n));
        }
        return all;
    }

private:
    int fd_;
    base::Output out_;
};

}  // namespace test_support
