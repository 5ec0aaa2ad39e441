// The bytes of pages already written, kept to be written again: the copies
// a job makes itself send a page's or a whole document's bytes again rather
// than encode the page again. Kept in memory up to a bound, then in a
// temporary file in $TMPDIR (else /tmp), so that a long document of
// photographs cannot exhaust memory; past a bound on the whole, or when the
// file cannot be written, the store refuses and the job fails saying why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "base/output.hpp"
#include "base/sink.hpp"

namespace pcl {

struct StoreBounds {
    std::size_t memory = std::size_t{64} << 20;  // kept in memory, then in the file
    std::size_t total = std::size_t{2} << 30;    // kept at all
};

class PageStore final : public base::ByteSink {
public:
    explicit PageStore(StoreBounds bounds = {});
    void write(const std::uint8_t* data, std::size_t n) override;

    // Bytes stored so far: a page is the range between two sizes.
    std::size_t size() const { return size_; }
    // Writes bytes [from, to) again to `out`.
    void replay(std::size_t from, std::size_t to, base::Output& out);
    // Forgets everything stored.
    void clear();

private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    StoreBounds bounds_;
    std::string memory_;
    std::unique_ptr<std::FILE, FileCloser> file_;  // what is past the memory
    std::size_t size_ = 0;
};

}  // namespace pcl
