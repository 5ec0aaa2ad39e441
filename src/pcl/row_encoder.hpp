// The row encoder: sends each packed raster row as one Transfer Raster Data
// command, "ESC*b<n>W" and n bytes, in the compression method that makes it
// shortest of those the job may use, selecting the method inside the command
// ("2m", "0m", "3m") only when it differs from the one the printer has.
// Where the job may skip blank rows, a run of rows of zeros goes out as one
// Raster Y Offset, "ESC*b<n>Y", which moves down n rows filled with zeros.
//
// The encoder keeps what the printer keeps: the compression method selected
// (0 again after End Raster Graphics) and the seed row, the last row as the
// printer holds it, which delta rows (method 3) edit; the seed row is zeros
// after End Raster Graphics and after a Y offset. Per method it knows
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
    // uncompressed, and PackBits and delta row where the set has them; with
    // `skip_blank_rows`, rows of zeros as Y offsets.
    RowEncoder(base::Output& out, std::size_t row_bytes, MethodSet methods, bool skip_blank_rows = false);

    // The row buffer, which a packer (row_packer.hpp) fills with a whole row:
    // row_bytes bytes and kRowSlack more that a packer may scribble on. Then
    // send_row sends its first `bytes` bytes.
    static constexpr std::size_t kRowSlack = 8;
    std::uint8_t* row_buffer() { return row_.get(); }
    void send_row(std::size_t bytes);
    // Sends a row identical to the one sent last, without packing it again:
    // in methods 0 and 2 the same bytes in the same method (the last command
    // without its method switch), in delta row an empty row, which leaves
    // the seed as it is, whichever is shorter.
    void repeat_row();
    // End Raster Graphics, after the Y offset of any blank rows still to
    // go. The printer's compression method returns to 0 (uncompressed) with
    // it, and its seed row to zeros, and so do the encoder's: the next
    // raster graphics block, a copy of the same page included, selects its
    // method again before its first compressed row.
    void end_raster();

    // The rules of each method. Methods 0 and 2 describe a row from its
    // first byte and what they leave out is zero, so trailing zeros may be
    // dropped and the same bytes give the same row again; delta row leaves
    // the seed's bytes, and would edit the seed twice.
    static constexpr bool drops_trailing_zeros(Compression method) {
        return method == Compression::uncompressed || method == Compression::packbits;
    }
    static constexpr bool resends_repeated_rows(Compression method) {
        return method == Compression::uncompressed || method == Compression::packbits;
    }

private:
    // What selecting the method costs in bytes ("3m"), 0 when it is selected.
    std::size_t switch_cost(Compression method) const { return method == method_ ? 0 : 2; }
    // One transfer of `n` bytes in `method`, switching the printer to it
    // when it has another one selected.
    void transfer(Compression method, const std::uint8_t* bytes, std::size_t n);
    // The Y offset of the blank rows counted so far.
    void flush_blank_rows();

    base::Output& out_;
    const std::size_t row_bytes_;
    const bool packbits_;                   // PackBits may be used
    const bool delta_row_;                  // delta row may be used
    const bool skip_blank_rows_;            // rows of zeros go as Y offsets
    std::unique_ptr<std::uint8_t[]> row_;   // the row being sent
    std::unique_ptr<std::uint8_t[]> seed_;  // the last row sent, as the printer holds it
    std::size_t seed_length_ = 0;           // past it the seed is zero
    std::unique_ptr<std::uint8_t[]> packed_row_;
    std::unique_ptr<std::uint8_t[]> delta_;
    std::unique_ptr<std::uint64_t[]> changed_;  // delta row's working space
    std::unique_ptr<std::int8_t[]> run_table_;
    Compression method_ = Compression::uncompressed;  // selected on the printer
    const std::uint8_t* last_bytes_ = nullptr;        // data of the last transfer in method 0 or 2
    std::size_t last_count_ = 0;                      // and its length
    long blank_rows_ = 0;                             // rows of zeros not yet sent: the last rows, when any
};

}  // namespace pcl
