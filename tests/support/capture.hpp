// An Output whose bytes the test can read back.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "pixmap/output.hpp"

namespace test_support {

class CapturedOutput {
public:
    CapturedOutput() : fd_(::memfd_create("job", 0)), out_(fd_) {}
    ~CapturedOutput() { ::close(fd_); }
    pixmap::Output& output() { return out_; }

    // Everything written so far.
    std::string bytes() {
        out_.flush();
        std::string all;
        ::lseek(fd_, 0, SEEK_SET);
        char chunk[4096];
        ssize_t n;
        while ((n = ::read(fd_, chunk, sizeof chunk)) > 0) all.append(chunk, static_cast<std::size_t>(n));
        return all;
    }

private:
    int fd_;
    pixmap::Output out_;
};

}  // namespace test_support
