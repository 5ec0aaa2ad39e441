// One large zero-filled allocation straight from the kernel, for the image;
// a stream of pages reuses the last page's (its pages are already backed).
// It asks for transparent huge pages: touching a fresh page costs far more
// than filling it, and a 2 MiB page takes one fault where 4 KiB pages take 512.
#pragma once

#include <cstddef>

#include "base/failure.hpp"

namespace base {

class MappedMemory {
public:
    MappedMemory() = default;
    // Refuses with `when_short` ("can't allocate space for image") when
    // memory is short.
    explicit MappedMemory(std::size_t bytes, Message when_short = Message::no_memory_for_image);
    MappedMemory(MappedMemory&&) noexcept;
    MappedMemory& operator=(MappedMemory&&) noexcept;
    MappedMemory(const MappedMemory&) = delete;
    MappedMemory& operator=(const MappedMemory&) = delete;
    ~MappedMemory();

    void* data() const { return data_; }
    std::size_t size() const { return size_; }  // the bytes asked for

private:
    void* base_ = nullptr;
    std::size_t length_ = 0;
    std::size_t size_ = 0;
    void* data_ = nullptr;
};

}  // namespace base
