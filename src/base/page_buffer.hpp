// Buffers that start on a page of memory, for big reads and writes: the
// kernel copies from its page cache fastest into a buffer whose distance
// from the source, modulo a page, is zero (a buffer 16 bytes past a page,
// as new[] gives one, copies several times slower on some processors).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace base {

inline constexpr std::size_t kPageSize = 4096;

struct PageBufferDelete {
    void operator()(std::uint8_t* p) const { ::operator delete[](p, std::align_val_t{kPageSize}); }
};
using PageBuffer = std::unique_ptr<std::uint8_t[], PageBufferDelete>;

// `size` bytes (uninitialised) that start on a page.
inline PageBuffer page_buffer(std::size_t size) {
    return PageBuffer(static_cast<std::uint8_t*>(::operator new[](size, std::align_val_t{kPageSize})));
}

}  // namespace base
