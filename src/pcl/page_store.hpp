// The bytes of pages already written, kept to be written again: the copies
// a job makes itself send a page's or a whole document's bytes again rather
// than encode the page again. Kept in memory up to a bound, then in a
// temporary file, so that a long document of photographs cannot exhaust
// memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "base/output.hpp"
#include "base/sink.hpp"

namespace pcl {

class PageStore final : public base::ByteSink {
public:
    // `memory_bound`: bytes kept in memory before a temporary file takes
    // over.
    explicit PageStore(std::size_t memory_bound = kMemoryBound);
    void write(const std::uint8_t* data, std::size_t n) override;

    // Bytes stored so far: a page is the range between two sizes.
    std::size_t size() const { return size_; }
    // Writes bytes [from, to) again to `out`.
    void replay(std::size_t from, std::size_t to, base::Output& out);
    // Forgets everything stored.
    void clear();

    static constexpr std::size_t kMemoryBound = std::size_t{64} << 20;

private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::size_t memory_bound_;
    std::string memory_;
    std::unique_ptr<std::FILE, FileCloser> file_;  // what is past the memory
    std::size_t size_ = 0;
};

}  // namespace pcl
