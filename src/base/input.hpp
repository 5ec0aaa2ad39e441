// Buffered byte input from a named file or standard input: single bytes
// for image headers and plain rasters, whole blocks for raw rasters and
// jobs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/stop.hpp"
#include "base/page_buffer.hpp"

namespace base {

class Input {
public:
    // Opens a file for reading; refuses with "cannot open 'NAME': REASON".
    static Input open_file(const std::string& name);
    // Reads from file descriptor 0, which stays open after close().
    static Input standard_input();
    // Reads from `fd` (a pipe from another program), closed with the input;
    // `name` names it in refusals.
    static Input adopt(int fd, std::string name);
    // Reads a copy of `bytes` (tests and fuzz targets), named "standard input".
    static Input from_bytes(std::string_view bytes);

    Input(Input&&) noexcept;
    Input& operator=(Input&&) noexcept;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input();

    // The next byte, or -1 at the end of the input. A read error refuses.
    int get() {
        if (pos_ == end_ && !refill()) return -1;
        return buffer_[pos_++];
    }
    int peek() {
        if (pos_ == end_ && !refill()) return -1;
        return buffer_[pos_];
    }
    // Copies up to n bytes; fewer only at the end of the input.
    std::size_t read(std::uint8_t* dst, std::size_t n);

    // Closes a named file; standard input is left open for the process.
    void close();
    // The descriptor read from (-1 for bytes or once closed), for a reader
    // that maps a regular file rather than reading it.
    int descriptor() const { return fd_; }

    // Where the next byte is in a regular file (which can be read again);
    // none for a pipe, a terminal or bytes.
    std::optional<std::uint64_t> offset() const;
    // How many bytes a regular file holds from the next on (as it is now);
    // none for a pipe, a terminal or bytes.
    std::optional<std::uint64_t> bytes_left() const;
    // Goes back (or on) to `offset` of a regular file; the bytes there are
    // read next. A failure refuses as a read error.
    void seek(std::uint64_t offset);

    // A read waiting for input that a signal breaks off refuses with "the
    // job was cancelled" once `stop` asks.
    void stop_on(const StopToken& stop) { stop_ = &stop; }

private:
    Input(int fd, bool owned, std::string name);
    // Up to n bytes from the descriptor into `into`; 0 at its end.
    std::size_t read_some(std::uint8_t* into, std::size_t n);
    bool refill();

    int fd_ = -1;
    bool owned_ = false;
    bool at_end_ = false;
    std::string name_;
    const StopToken* stop_ = nullptr;
    PageBuffer buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

}  // namespace base
