/*
 * Maps a whole regular file read-only and lets a reader drop the pages it has passed. The mapping
 * belongs to one object at a time: a move empties the source, and the destructor or an assignment
 * unmaps it. given_back_ marks how far the current pass has dropped pages, so each call advises
 * only on the new stretch.
 */
#include "base/mapped_file.hpp"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace base {

std::optional<MappedFile> MappedFile::whole(int fd) {
    struct stat file {};
    // An empty file is turned away here because mmap fails on a length of zero.
    if (fd < 0 || ::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) || file.st_size <= 0) return std::nullopt;
    const auto size = static_cast<std::size_t>(file.st_size);
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) return std::nullopt;
    ::madvise(data, size, MADV_SEQUENTIAL);
    return MappedFile(static_cast<const std::uint8_t*>(data), size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      given_back_(std::exchange(other.given_back_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        given_back_ = std::exchange(other.given_back_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() {
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

void MappedFile::give_back_before(std::size_t offset) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Rounds down, so the page holding `offset` stays: with 4096-byte pages, offset 10000 gives
    // 8192.
    const std::size_t end = std::min(offset, size_) / page * page;
    if (end < given_back_) given_back_ = 0;  // read again from the start: given back again
    // Nothing to do until another whole page has been passed.
    if (end <= given_back_) return;
    ::madvise(const_cast<std::uint8_t*>(data_) + given_back_, end - given_back_, MADV_DONTNEED);
    given_back_ = end;
}

}  // namespace base
