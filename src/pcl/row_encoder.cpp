#include "pcl/row_encoder.hpp"

#include <new>
#include <stdexcept>

#include "pcl/packbits.hpp"
#include "pcl/pcl_header.hpp"
#include "base/failure.hpp"

namespace pcl {

namespace {
template <typename T>
std::unique_ptr<T[]> allocate_row(std::size_t n) {
    std::unique_ptr<T[]> p(new (std::nothrow) T[n]);
    if (!p) base::fail(base::Message::no_memory_for_row);
    return p;
}
}  // namespace

RowEncoder::RowEncoder(base::Output& out, std::size_t row_bytes, bool nopack)
    : out_(out),
      row_bytes_(row_bytes),
      nopack_(nopack),
      raw_row_(allocate_row<std::uint8_t>(row_bytes + kRowSlack)),
      packed_row_(allocate_row<std::uint8_t>(2 * row_bytes)),
      run_table_(allocate_row<std::int8_t>(row_bytes)) {}

void RowEncoder::send_row(std::size_t n) {
    if (n > row_bytes_) throw std::logic_error("row longer than its plan");
    while (n > 0 && raw_row_[n - 1] == 0) --n;
    out_.put("\033*b");
    const std::uint8_t* bytes = raw_row_.get();
    if (n > 0 && !nopack_) {
        const std::size_t packed =
            may_shorten(raw_row_.get(), n) ? pack_bits(raw_row_.get(), n, run_table_.get(), packed_row_.get()) : n;
        if (packed < n) {
            if (!mode2_active_) out_.put("2m");
            mode2_active_ = true;
            n = packed;
            bytes = packed_row_.get();
        } else {
            if (mode2_active_) out_.put("0m");
            mode2_active_ = false;
        }
    }
    out_.put_decimal(static_cast<long>(n));
    out_.put("W");
    out_.put_bytes(bytes, n);
    last_bytes_ = bytes;
    last_count_ = n;
}

void RowEncoder::repeat_row() {
    out_.put("\033*b");
    out_.put_decimal(static_cast<long>(last_count_));
    out_.put("W");
    out_.put_bytes(last_bytes_, last_count_);
}

void RowEncoder::end_raster() {
    write_end_raster(out_);
    mode2_active_ = false;
    last_bytes_ = nullptr;
    last_count_ = 0;
}

}  // namespace pcl
