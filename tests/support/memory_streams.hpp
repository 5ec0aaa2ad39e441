// Bytes in memory as the programs' own input and output, for tests and fuzz
// targets that run a conversion in-process.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/input.hpp"
#include "base/output.hpp"
#include "base/sink.hpp"

namespace test_support {

// An Input over a copy of the bytes given.
class BytesInput {
public:
    BytesInput(const void* data, std::size_t size)
        : in_(base::Input::from_bytes(std::string_view(static_cast<const char*>(data), size))) {}
    explicit BytesInput(const std::string& bytes) : BytesInput(bytes.data(), bytes.size()) {}
    base::Input& input() { return in_; }

private:
    base::Input in_;
};

// An Output whose bytes can be read back.
class CapturedOutput {
public:
    CapturedOutput() : out_(sink_) {}
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;
    base::Output& output() { return out_; }

    // Everything written so far, the output flushed first.
    std::string bytes() {
        out_.flush();
        return written();
    }
    // Everything that reached the sink, without flushing: what a failure left.
    std::string written() const { return sink_.bytes(); }

private:
    base::MemorySink sink_;
    base::Output out_;
};

}  // namespace test_support
