/*
 * Keeps a growing run of bytes, the first in memory and the overflow in a temporary file, and
 * writes ranges of it out again. Offsets count across both, so the file's byte 0 follows the last
 * byte in memory.
 */
#include "pcl/page_store.hpp"

#include <algorithm>
#include <cerrno>

#include "base/failure.hpp"

namespace pcl {

namespace {
[[noreturn]] void spool_failed() {
    base::fail(base::Message::write_error, {"the copies' temporary file: " + base::system_reason(errno)});
}
}  // namespace

PageStore::PageStore(std::size_t memory_bound) : memory_bound_(memory_bound) {}

void PageStore::write(const std::uint8_t* data, std::size_t n) {
    // The inner min stops the unsigned subtraction wrapping once the size passes the bound. With
    // bound 10, size 8 and n 5, two bytes go to memory and three to the file.
    const std::size_t in_memory = std::min(n, memory_bound_ - std::min(memory_bound_, size_));
    memory_.append(reinterpret_cast<const char*>(data), in_memory);
    size_ += n;
    if (in_memory == n) return;
    if (!file_) {
        file_.reset(std::tmpfile());
        if (!file_) spool_failed();
    }
    if (std::fwrite(data + in_memory, 1, n - in_memory, file_.get()) != n - in_memory) spool_failed();
}

void PageStore::replay(std::size_t from, std::size_t to, base::Output& out) {
    if (from < memory_.size()) {
        const std::size_t end = std::min(to, memory_.size());
        out.put_bytes(memory_.data() + from, end - from);
        // A range ending in memory now has from equal to to, and returns below.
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
    // C needs this seek between reading and writing, and the next write appends here.
    if (std::fseek(f, 0, SEEK_END) != 0) spool_failed();
}

void PageStore::clear() {
    memory_.clear();
    // Closing a tmpfile deletes it; a later overflow opens another.
    file_.reset();
    size_ = 0;
}

}  // namespace pcl
