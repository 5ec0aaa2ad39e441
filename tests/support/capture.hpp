// An Output whose bytes the test can read back.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "base/output.hpp"
#include "support/process.hpp"

namespace test_support {

class CapturedOutput {
public:
    CapturedOutput() : fd_(::memfd_create("job", 0)), out_(fd_) {}
    ~CapturedOutput() { ::close(fd_); }
    base::Output& output() { return out_; }

    // Everything written so far.
    std::string bytes() {
        out_.flush();
        return read_descriptor(fd_);
    }

private:
    int fd_;
    base::Output out_;
};

}  // namespace test_support
