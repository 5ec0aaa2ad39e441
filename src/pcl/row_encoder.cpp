#include "pcl/row_encoder.hpp"

#include <new>
#include <stdexcept>
#include <utility>

#include "base/failure.hpp"
#include "pcl/packbits.hpp"
#include "pcl/pcl_header.hpp"

namespace pcl {

namespace {
template <typename T>
std::unique_ptr<T[]> allocate_row(std::size_t n) {
    std::unique_ptr<T[]> p(new (std::nothrow) T[n]);
    if (!p) base::fail(base::Message::no_memory_for_row);
    return p;
}
}  // namespace

RowEncoder::RowEncoder(base::Output& out, std::size_t row_bytes, MethodSet methods)
    : out_(out),
      row_bytes_(row_bytes),
      packbits_(methods.has(Compression::packbits)),
      row_(allocate_row<std::uint8_t>(row_bytes + kRowSlack)),
      seed_(allocate_row<std::uint8_t>(row_bytes + kRowSlack)),
      packed_row_(allocate_row<std::uint8_t>(2 * row_bytes)),
      run_table_(allocate_row<std::int8_t>(row_bytes)) {}

void RowEncoder::select(Compression method) {
    if (method == method_) return;
    out_.put_decimal(static_cast<long>(method));
    out_.put("m");
    method_ = method;
}

void RowEncoder::send_row(std::size_t n) {
    if (n > row_bytes_) throw std::logic_error("row longer than its plan");
    const std::size_t whole = n;
    // Trailing zeros go before the method is chosen: both it chooses from
    // drop them.
    static_assert(drops_trailing_zeros(Compression::uncompressed) && drops_trailing_zeros(Compression::packbits));
    while (n > 0 && row_[n - 1] == 0) --n;
    out_.put("\033*b");
    const std::uint8_t* bytes = row_.get();
    if (n > 0 && packbits_) {
        const std::size_t packed =
            may_shorten(row_.get(), n) ? pack_bits(row_.get(), n, run_table_.get(), packed_row_.get()) : n;
        if (packed < n) {
            select(Compression::packbits);
            n = packed;
            bytes = packed_row_.get();
        } else {
            select(Compression::uncompressed);
        }
    }
    out_.put_decimal(static_cast<long>(n));
    out_.put("W");
    out_.put_bytes(bytes, n);
    last_bytes_ = bytes;
    last_count_ = n;
    // The row sent is the printer's seed row now; its buffer takes the next.
    std::swap(row_, seed_);
    seed_length_ = whole;
}

void RowEncoder::repeat_row() {
    if (!resends_repeated_rows(method_)) throw std::logic_error("row repeated in a row-to-row method");
    out_.put("\033*b");
    out_.put_decimal(static_cast<long>(last_count_));
    out_.put("W");
    out_.put_bytes(last_bytes_, last_count_);
}

void RowEncoder::end_raster() {
    write_end_raster(out_);
    method_ = Compression::uncompressed;
    seed_length_ = 0;
    last_bytes_ = nullptr;
    last_count_ = 0;
}

}  // namespace pcl
