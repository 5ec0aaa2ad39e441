// A regular file's bytes mapped read-only, for a reader that goes through
// them in order and says how far it has got: the pages it has passed are
// given back (they stay in the kernel's cache, not in the reader's
// memory), so that a file of any size costs the reader a few MiB. A file
// made shorter while it is mapped faults the reader (SIGBUS) where it
// reads past the new end: the program that maps one says so and stops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace base {

class MappedFile {
public:
    // The whole of `fd` when it is a non-empty regular file that can be
    // mapped; none otherwise (a pipe, a terminal): read it instead.
    static std::optional<MappedFile> whole(int fd);

    MappedFile(MappedFile&&) noexcept;
    MappedFile& operator=(MappedFile&&) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
    // The whole pages before `offset` are given back; read again, they
    // come back from the kernel's cache. An offset before the last one
    // starts another pass through the file.
    void give_back_before(std::size_t offset);

private:
    MappedFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t given_back_ = 0;  // bytes from the start, whole pages, in this pass
};

}  // namespace base
