/*
 * Takes zero-filled memory from mmap and places the data on a 2 MiB boundary inside it. base_ and
 * length_ describe the whole mapping and are what munmap needs; data_ and size_ describe the part
 * the caller uses. Zero bytes leaves the object empty, with a null data_.
 */
#include "base/mapped_memory.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <utility>

#include "base/failure.hpp"

namespace base {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}

MappedMemory::MappedMemory(std::size_t bytes, Message when_short) {
    if (bytes == 0) return;
    // Room to start the data on a huge-page boundary.
    length_ = bytes + kHugePage;
    size_ = bytes;
    base_ = ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base_ == MAP_FAILED) {
        // MAP_FAILED is not null, so it is replaced before the refusal.
        base_ = nullptr;
        length_ = 0;
        fail(when_short);
    }
    const auto address = reinterpret_cast<std::uintptr_t>(base_);
    // Distance up to the next boundary: an address at 5 MiB skips 1 MiB, one at 6 MiB skips none.
    // It stays below kHugePage, the room added to length_.
    const std::size_t skip = ((address + kHugePage - 1) & ~(kHugePage - 1)) - address;
    data_ = static_cast<char*>(base_) + skip;
#ifdef MADV_HUGEPAGE
    ::madvise(data_, (bytes + kHugePage - 1) & ~(kHugePage - 1), MADV_HUGEPAGE);
#endif
}

MappedMemory::MappedMemory(MappedMemory&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      size_(std::exchange(other.size_, 0)),
      data_(std::exchange(other.data_, nullptr)) {}

MappedMemory& MappedMemory::operator=(MappedMemory&& other) noexcept {
    if (this != &other) {
        if (base_) ::munmap(base_, length_);
        base_ = std::exchange(other.base_, nullptr);
        length_ = std::exchange(other.length_, 0);
        size_ = std::exchange(other.size_, 0);
        data_ = std::exchange(other.data_, nullptr);
    }
    return *this;
}

MappedMemory::~MappedMemory() {
    if (base_) ::munmap(base_, length_);
}

}  // namespace base
