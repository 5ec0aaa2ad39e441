/*
 * Stores a stream of bytes and plays back any range of it by offset. Writes fill a string first
 * and spill the remainder into an unlinked temporary file, so an offset past the string's length
 * maps to the file at that offset minus the length. Replay and append share one file position,
 * which replay therefore restores.
 */
#include "pcl/page_store.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/failure.hpp"

namespace pcl {

namespace {

[[noreturn]] void spool_failed() {
    base::fail(base::Message::copies_store_failed, {"its temporary file: " + base::system_reason(errno)});
}

// A file of no name in $TMPDIR (else /tmp): gone when closed.
std::FILE* anonymous_file() {
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/pclraster-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return nullptr;
    ::unlink(name.c_str());
    // On success the stream owns the descriptor, and closing it frees the already unlinked file's
    // space.
    std::FILE* f = ::fdopen(fd, "w+b");
    if (f == nullptr) ::close(fd);
    return f;
}

}  // namespace

PageStore::PageStore(StoreBounds bounds) : bounds_(bounds) {}

void PageStore::write(const std::uint8_t* data, std::size_t n) {
    // Subtracting from the bound, clamped at zero, avoids the overflow that size_ + n could hit.
    if (n > bounds_.total - std::min(bounds_.total, size_)) {
        base::fail(base::Message::copies_store_full, {std::to_string(bounds_.total >> 20)});
    }
    // With a bound of 64 and 60 bytes stored, a write of 10 puts 4 in memory and 6 in the file;
    // later writes find no room here, so memory_ stops growing and file offsets stay valid.
    const std::size_t in_memory = std::min(n, bounds_.memory - std::min(bounds_.memory, size_));
    memory_.append(reinterpret_cast<const char*>(data), in_memory);
    size_ += n;
    if (in_memory == n) return;
    if (!file_) {
        file_.reset(anonymous_file());
        if (!file_) spool_failed();
    }
    if (std::fwrite(data + in_memory, 1, n - in_memory, file_.get()) != n - in_memory) spool_failed();
}

// Expects `to` to be at most size().
void PageStore::replay(std::size_t from, std::size_t to, base::Output& out) {
    if (from < memory_.size()) {
        const std::size_t end = std::min(to, memory_.size());
        out.put_bytes(memory_.data() + from, end - from);
        from = end;
    }
    if (from >= to) return;
    // The file holds what is past the memory, and is appended to at its end:
    // read from where the range starts, then go back to the end.
    std::FILE* f = file_.get();
    if (std::fflush(f) != 0 || std::fseek(f, static_cast<long>(from - memory_.size()), SEEK_SET) != 0) spool_failed();
    char chunk[65536];
    while (from < to) {
        const std::size_t want = std::min(sizeof chunk, to - from);
        if (std::fread(chunk, 1, want, f) != want) spool_failed();
        out.put_bytes(chunk, want);
        from += want;
    }
    if (std::fseek(f, 0, SEEK_END) != 0) spool_failed();
}

void PageStore::clear() {
    memory_.clear();
    file_.reset();
    size_ = 0;
}

}  // namespace pcl
