// The row encoder: sends each packed raster row as one Transfer Raster Data
// command, "ESC*b<n>W" and n bytes, in the compression method that makes it
// shortest of those the job may use, selecting the method inside the command
// ("2m", "0m") only when it differs from the one the printer has.
//
// The encoder keeps what the printer keeps: the compression method selected
// (0 again after End Raster Graphics) and the seed row, the last row as the
// printer holds it, which row-to-row methods edit. Per method it knows
// whether trailing zero bytes may be dropped (the printer fills the rest of
// the row with zeros) and whether a row equal to the one before may be sent
// as the same bytes again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/output.hpp"
#include "pcl/compression.hpp"

namespace pcl {

class RowEncoder {
public:
    // Allocates the row buffers once for the whole job; refuses with
    // "can't allocate space for row". Rows go out in `methods` only:
    // uncompressed, and PackBits where the set has it.
    RowEncoder(base::Output& out, std::size_t row_bytes, MethodSet methods);

    // The row buffer, which a packer (row_packer.hpp) fills with a whole row:
    // row_bytes bytes and kRowSlack more that a packer may scribble on. Then
    // send_row sends its first `bytes` bytes.
    static constexpr std::size_t kRowSlack = 8;
    std::uint8_t* row_buffer() { return row_.get(); }
    void send_row(std::size_t bytes);
    // Sends a row identical to the one sent last, without packing it again:
    // the same bytes in the same method, so the command is the last one
    // without its method switch.
    void repeat_row();
    // End Raster Graphics. The printer's compression method returns to 0
    // (uncompressed) with it, and its seed row to zeros, and so do the
    // encoder's: the next raster graphics block, a copy of the same page
    // included, selects PackBits again before its first packed row.
    void end_raster();

    // The rules of each method. Methods 0 and 2 describe a row from its
    // first byte and what they leave out is zero, so trailing zeros may be
    // dropped and the same bytes give the same row again; a row-to-row
    // method (delta row) would leave the seed's bytes, or edit it twice.
    static constexpr bool drops_trailing_zeros(Compression method) {
        return method == Compression::uncompressed || method == Compression::packbits;
    }
    static constexpr bool resends_repeated_rows(Compression method) {
        return method == Compression::uncompressed || method == Compression::packbits;
    }

private:
    // Writes the method's switch inside the open transfer command when the
    // printer has another one selected.
    void select(Compression method);

    base::Output& out_;
    const std::size_t row_bytes_;
    const bool packbits_;                   // PackBits may be used
    std::unique_ptr<std::uint8_t[]> row_;   // the row being sent
    std::unique_ptr<std::uint8_t[]> seed_;  // the last row sent, as the printer holds it
    std::size_t seed_length_ = 0;           // past it the seed is zero
    std::unique_ptr<std::uint8_t[]> packed_row_;
    std::unique_ptr<std::int8_t[]> run_table_;
    Compression method_ = Compression::uncompressed;  // selected on the printer
    const std::uint8_t* last_bytes_ = nullptr;        // data of the last transfer
    std::size_t last_count_ = 0;                      // and its length
};

}  // namespace pcl
