// The row encoder: sends each packed raster row as one Transfer Raster Data
// command, "ESC*b<n>W" and n bytes. Trailing zero bytes of a row are dropped
// (the printer fills the rest of the row with zeros); a row goes out in
// PackBits when that is strictly shorter, with "2m" or "0m" inside the
// command only when the compression method changes from the previous row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/output.hpp"

namespace pcl {

class RowEncoder {
public:
    // Allocates the row buffers once for the whole job; refuses with
    // "can't allocate space for row".
    RowEncoder(base::Output& out, std::size_t row_bytes, bool nopack);

    // The row buffer, which a packer (row_packer.hpp) fills with a whole row:
    // row_bytes bytes and kRowSlack more that a packer may scribble on. Then
    // send_row sends its first `bytes` bytes.
    static constexpr std::size_t kRowSlack = 8;
    std::uint8_t* row_buffer() { return raw_row_.get(); }
    void send_row(std::size_t bytes);
    // Sends a row identical to the one sent last, without packing it again.
    // The compression method cannot change, so the command is the last one
    // without its "2m" or "0m".
    void repeat_row();
    // End Raster Graphics. The printer's compression method returns to 0
    // (uncompressed) with it, and so does the encoder's, so that the next
    // raster graphics block, a copy of the same page included, selects
    // PackBits again before its first packed row.
    void end_raster();

private:
    base::Output& out_;
    const std::size_t row_bytes_;
    const bool nopack_;
    std::unique_ptr<std::uint8_t[]> raw_row_;
    std::unique_ptr<std::uint8_t[]> packed_row_;
    std::unique_ptr<std::int8_t[]> run_table_;
    bool mode2_active_ = false;                 // compression method 2 is selected on the printer
    const std::uint8_t* last_bytes_ = nullptr;  // data of the last transfer
    std::size_t last_count_ = 0;                // and its length
};

}  // namespace pcl
