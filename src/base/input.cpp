/*
 * Reads bytes from a descriptor, or from a copy held in memory, through one buffer whose unread
 * part lies between pos_ and end_. Single-byte and block reads use up that part first, then go to
 * read_some, where waiting, retrying and refusing are done. offset, bytes_left and seek reconcile
 * the buffer with the kernel's file position, which runs ahead of what the caller has taken.
 */
#include "base/input.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/failure.hpp"

namespace base {

namespace {
// Large enough that a raw raster costs few system calls, small enough to stay
// in the second-level cache while its bytes are parsed.
constexpr std::size_t kBufferSize = std::size_t{256} * 1024;
}  // namespace

// Without a descriptor no buffer is made here; from_bytes supplies its own.
Input::Input(int fd, bool owned, std::string name)
    : fd_(fd), owned_(owned), name_(std::move(name)), buffer_(fd >= 0 ? page_buffer(kBufferSize) : nullptr) {}

Input Input::open_file(const std::string& name) {
    int fd;
    do {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) fail(Message::cannot_open, {name, system_reason(errno)});
    return Input(fd, true, "'" + name + "'");
}

Input Input::standard_input() { return Input(STDIN_FILENO, false, "standard input"); }

Input Input::adopt(int fd, std::string name) { return Input(fd, true, std::move(name)); }

// Puts all the bytes in the buffer with at_end_ set, so reads never reach a descriptor. The extra
// byte keeps the buffer's size above zero when `bytes` is empty.
Input Input::from_bytes(std::string_view bytes) {
    Input in(-1, false, "standard input");
    in.buffer_ = page_buffer(bytes.size() + 1);
    std::memcpy(in.buffer_.get(), bytes.data(), bytes.size());
    in.end_ = bytes.size();
    in.at_end_ = true;
    return in;
}

// The source gives up its descriptor and ownership, so its destructor closes nothing. The stop
// token is carried as a pointer and must outlive the new object too.
Input::Input(Input&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owned_(std::exchange(other.owned_, false)),
      at_end_(other.at_end_),
      name_(std::move(other.name_)),
      stop_(other.stop_),
      buffer_(std::move(other.buffer_)),
      pos_(other.pos_),
      end_(other.end_) {}

Input& Input::operator=(Input&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        owned_ = std::exchange(other.owned_, false);
        at_end_ = other.at_end_;
        name_ = std::move(other.name_);
        stop_ = other.stop_;
        buffer_ = std::move(other.buffer_);
        pos_ = other.pos_;
        end_ = other.end_;
    }
    return *this;
}

Input::~Input() { close(); }

// May be called twice. Bytes already in the buffer can still be read afterwards; then the input
// ends.
void Input::close() {
    if (owned_ && fd_ >= 0) ::close(fd_);
    fd_ = -1;
    owned_ = false;
}

std::optional<std::uint64_t> Input::offset() const {
    if (fd_ < 0) return std::nullopt;
    struct stat file {};
    if (::fstat(fd_, &file) != 0 || !S_ISREG(file.st_mode)) return std::nullopt;
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) return std::nullopt;
    // The kernel's position counts bytes held but not yet taken: after a first fill of 262144
    // bytes with 100 taken, 262144 - 262044 gives 100.
    return static_cast<std::uint64_t>(at) - (end_ - pos_);
}

std::optional<std::uint64_t> Input::bytes_left() const {
    const std::optional<std::uint64_t> at = offset();
    struct stat file {};
    if (!at || ::fstat(fd_, &file) != 0 || static_cast<std::uint64_t>(file.st_size) < *at) return std::nullopt;
    return static_cast<std::uint64_t>(file.st_size) - *at;
}

void Input::seek(std::uint64_t offset) {
    if (fd_ < 0 || ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        fail(Message::read_error, {name_, system_reason(fd_ < 0 ? EBADF : errno)});
    }
    // Drops the held bytes, which belong to the old position, and clears the end mark, or
    // read_some would go on returning 0.
    pos_ = end_ = 0;
    at_end_ = false;
}

std::size_t Input::read_some(std::uint8_t* into, std::size_t n) {
    if (at_end_ || fd_ < 0) return 0;
    for (;;) {
        // Asked before each read, so a read broken off by a signal (EINTR) comes back here and
        // sees the stop.
        if (stop_ != nullptr && !wait_for_input(fd_, *stop_)) fail(Message::cancelled);
        const ssize_t got = ::read(fd_, into, n);
        if (got > 0) return static_cast<std::size_t>(got);
        if (got == 0) {
            at_end_ = true;
            return 0;
        }
        if (errno != EINTR) fail(Message::read_error, {name_, system_reason(errno)});
    }
}

bool Input::refill() {
    // Overwrites the buffer from its start, so callers refill only once pos_ has reached end_.
    const std::size_t got = read_some(buffer_.get(), kBufferSize);
    if (got == 0) return false;
    pos_ = 0;
    end_ = got;
    return true;
}

std::size_t Input::read(std::uint8_t* dst, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        // A large read with nothing held goes straight where it is wanted,
        // copied once.
        if (pos_ == end_ && n - done >= kBufferSize) {
            // May return less than asked, as a pipe does; the loop then chooses again, and a
            // remainder under kBufferSize goes through the buffer.
            const std::size_t got = read_some(dst + done, n - done);
            if (got == 0) break;
            done += got;
            continue;
        }
        if (pos_ == end_ && !refill()) break;
        std::size_t take = end_ - pos_;
        if (take > n - done) take = n - done;
        std::memcpy(dst + done, buffer_.get() + pos_, take);
        pos_ += take;
        done += take;
    }
    return done;
}

}  // namespace base
