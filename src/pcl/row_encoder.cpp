#include "pcl/row_encoder.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "base/failure.hpp"
#include "pcl/delta_row.hpp"
#include "pcl/packbits.hpp"
#include "pcl/job_commands.hpp"

namespace pcl {

namespace {
template <typename T>
std::unique_ptr<T[]> allocate_row(std::size_t n) {
    std::unique_ptr<T[]> p(new (std::nothrow) T[n]);
    if (!p) base::fail(base::Message::no_memory_for_row);
    return p;
}
}  // namespace

RowEncoder::RowEncoder(base::Output& out, std::size_t row_bytes, MethodSet methods, bool skip_blank_rows)
    : out_(out),
      row_bytes_(row_bytes),
      packbits_(methods.has(Compression::packbits)),
      delta_row_(methods.has(Compression::delta_row)),
      skip_blank_rows_(skip_blank_rows),
      row_(allocate_row<std::uint8_t>(row_bytes + kRowSlack)),
      seed_(allocate_row<std::uint8_t>(row_bytes + kRowSlack)),
      packed_row_(allocate_row<std::uint8_t>(2 * row_bytes)),
      delta_(allocate_row<std::uint8_t>(delta_row_ ? delta_row_room(row_bytes) : 0)),
      changed_(allocate_row<std::uint64_t>(delta_row_ ? delta_row_scratch(row_bytes) : 0)),
      run_table_(allocate_row<std::int8_t>(row_bytes)) {}

void RowEncoder::transfer(Compression method, const std::uint8_t* bytes, std::size_t n) {
    write_transfer(out_, method == method_ ? -1 : static_cast<int>(method), bytes, n);
    method_ = method;
    last_bytes_ = resends_repeated_rows(method) ? bytes : nullptr;
    last_count_ = n;
}

void RowEncoder::flush_blank_rows() {
    if (blank_rows_ == 0) return;
    write_y_offset(out_, blank_rows_);
    blank_rows_ = 0;
}

void RowEncoder::send_row(std::size_t n) {
    if (n > row_bytes_) throw std::logic_error("row longer than its plan");
    const std::uint8_t* row = row_.get();
    // Trailing zeros (white, in a palette) found 8 bytes at a time, then one.
    std::size_t trimmed = n;
    for (std::uint64_t word = 0; trimmed >= 8; trimmed -= 8) {
        std::memcpy(&word, row + trimmed - 8, 8);
        if (word != 0) break;
    }
    while (trimmed > 0 && row[trimmed - 1] == 0) --trimmed;
    if (trimmed == 0 && skip_blank_rows_) {
        ++blank_rows_;
        seed_length_ = 0;
        return;
    }
    flush_blank_rows();
    // Methods 0 and 2 drop the trailing zeros; PackBits is tried only where
    // it can shorten the row.
    static_assert(drops_trailing_zeros(Compression::uncompressed) && drops_trailing_zeros(Compression::packbits));
    Compression best = Compression::uncompressed;
    const std::uint8_t* bytes = row;
    std::size_t count = trimmed;
    if (trimmed > 0 && packbits_ && may_shorten(row, trimmed)) {
        const std::size_t packed = pack_bits(row, trimmed, run_table_.get(), packed_row_.get());
        if (packed < trimmed) {
            best = Compression::packbits;
            bytes = packed_row_.get();
            count = packed;
        }
    }
    if (delta_row_) {
        // Where delta row may be used, every switch of method counts, and a
        // tie keeps the method selected. An empty row is zeros in methods 0
        // and 2 alike, so it needs no switch between them.
        const auto cost_of = [&](Compression m, std::size_t c) {
            const bool plain_zeros = c == 0 && m != Compression::delta_row && method_ != Compression::delta_row;
            return plain_zeros ? 0 : switch_cost(m) + c;
        };
        const std::size_t raw_cost = cost_of(Compression::uncompressed, trimmed);
        if (raw_cost < cost_of(best, count) ||
            (raw_cost == cost_of(best, count) && method_ == Compression::uncompressed)) {
            best = Compression::uncompressed;
            bytes = row;
            count = trimmed;
        }
        // The delta reaches as far as the seed does: bytes past the row, and
        // past the seed, are zeros.
        const std::size_t width = std::max(n, seed_length_);
        std::fill(row_.get() + n, row_.get() + width, std::uint8_t{0});
        std::fill(seed_.get() + seed_length_, seed_.get() + width, std::uint8_t{0});
        const std::size_t cost = cost_of(best, count);
        const std::size_t room = cost - std::min(cost, switch_cost(Compression::delta_row));
        const std::size_t delta = delta_row(row, seed_.get(), width, delta_.get(), room, changed_.get());
        const std::size_t delta_cost = switch_cost(Compression::delta_row) + delta;
        if (delta_cost < cost || (delta_cost == cost && method_ == Compression::delta_row)) {
            best = Compression::delta_row;
            bytes = delta_.get();
            count = delta;
        }
    }
    // An empty row in method 0 or 2 needs no switch: it is zeros in either.
    if (count == 0 && best != Compression::delta_row && method_ != Compression::delta_row) best = method_;
    transfer(best, bytes, count);
    // The row sent is the printer's seed row now; its buffer takes the next.
    std::swap(row_, seed_);
    seed_length_ = trimmed;
}

void RowEncoder::repeat_row() {
    if (blank_rows_ > 0) {  // the last row went into the Y offset still to send
        ++blank_rows_;
        return;
    }
    if (delta_row_ && (last_bytes_ == nullptr || switch_cost(Compression::delta_row) < last_count_)) {
        flush_blank_rows();
        transfer(Compression::delta_row, delta_.get(), 0);
        return;
    }
    if (last_bytes_ == nullptr && last_count_ != 0) throw std::logic_error("row repeated in a row-to-row method");
    write_transfer(out_, -1, last_bytes_, last_count_);
}

void RowEncoder::end_raster() {
    flush_blank_rows();
    write_end_raster(out_);
    method_ = Compression::uncompressed;
    seed_length_ = 0;
    last_bytes_ = nullptr;
    last_count_ = 0;
}

}  // namespace pcl
