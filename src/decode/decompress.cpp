/*
 * Turns the data of one raster transfer into row bytes, one function per compression method, each
 * reading its input once from front to back. Three of them write through a shared cursor that
 * keeps counting past the row's end, so the length returned can exceed the row's size. Input that
 * stops inside a run is refused before the missing bytes are read, though bytes decoded earlier
 * are already in the row by then.
 */
#include "decode/decompress.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/failure.hpp"

namespace decode {

namespace {

[[noreturn]] void refuse(base::Message message, std::size_t offset) { base::fail(message, {std::to_string(offset)}); }

// Puts bytes into the row; those past its end are dropped, as a printer
// clips a row at the source raster width.
class RowWriter {
public:
    explicit RowWriter(std::span<std::uint8_t> row) : row_(row) {}
    void put(std::uint8_t b) {
        if (at_ < row_.size()) row_[at_] = b;
        // Advances for dropped bytes too, so that at() gives the length the data describes, not
        // the length stored.
        ++at_;
    }
    void skip(std::size_t n) { at_ += n; }
    std::size_t at() const { return at_; }

private:
    std::span<std::uint8_t> row_;
    std::size_t at_ = 0;
};

}  // namespace

std::size_t uncompressed(std::span<const std::uint8_t> data, std::span<std::uint8_t> row, std::size_t) {
    // Bytes past the row's end are dropped, as RowWriter drops them.
    const std::size_t kept = std::min(data.size(), row.size());
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (kept > 0) std::memcpy(row.data(), data.data(), kept);
    return data.size();
}

std::size_t run_length(std::span<const std::uint8_t> data, std::span<std::uint8_t> row, std::size_t offset) {
    if (data.size() % 2 != 0) refuse(base::Message::run_length_odd, offset);
    RowWriter out(row);
    for (std::size_t i = 0; i < data.size(); i += 2) {
        // The counter is an int because a count byte of 255 means 256 copies; an 8-bit counter
        // would wrap and never pass it.
        for (int k = 0; k <= data[i]; ++k) out.put(data[i + 1]);
    }
    return out.at();
}

std::size_t packbits(std::span<const std::uint8_t> data, std::span<std::uint8_t> row, std::size_t offset) {
    RowWriter out(row);
    const std::size_t n = data.size();
    std::size_t i = 0;
    while (i < n) {
        // The cast makes the control byte signed: 0xFE becomes -2, and the byte after it is put 1
        // + 2 = 3 times.
        const auto k = static_cast<std::int8_t>(data[i++]);
        if (k == -128) continue;  // no operation
        if (k >= 0) {
            // i never exceeds n here, so the subtraction cannot wrap.
            if (n - i < static_cast<std::size_t>(k) + 1) refuse(base::Message::packbits_literal_past_end, offset);
            for (int j = 0; j <= k; ++j) out.put(data[i++]);
        } else {
            if (i >= n) refuse(base::Message::packbits_repeat_past_end, offset);
            for (int j = 0; j < 1 - k; ++j) out.put(data[i]);
            ++i;
        }
    }
    return out.at();
}

std::size_t delta_row(std::span<const std::uint8_t> data, std::span<std::uint8_t> row, std::size_t offset) {
    RowWriter out(row);
    const std::size_t n = data.size();
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t command = data[i++];
        const int count = (command >> 5) + 1;
        std::size_t skip = command & 31u;
        // An offset of 290 comes as 31, 255, 4; one of exactly 31 still needs a further byte, 0.
        if (skip == 31) {
            std::uint8_t more;
            do {
                if (i >= n) refuse(base::Message::delta_offset_past_end, offset);
                more = data[i++];
                skip += more;
            } while (more == 255);
        }
        // Skipped bytes keep what the seed row holds. The offset counts from the byte after the
        // last replacement, not from the row's start.
        out.skip(skip);
        if (n - i < static_cast<std::size_t>(count)) refuse(base::Message::delta_bytes_past_end, offset);
        for (int j = 0; j < count; ++j) out.put(data[i++]);
    }
    return out.at();
}

}  // namespace decode
