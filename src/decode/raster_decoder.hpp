// The PCL raster state machine: applies the commands of a job in order, as
// a printer does, and tells a sink what it finds: each raster graphics
// block (Start to End Raster Graphics, one image; several in a job of
// several pages), each of its rows unpacked into bytes, and each command.
// What becomes of the rows (checked, turned into pixels, written) is the
// sink's; the listing asks for every command in words.
//
// Raster graphics follow PCL: a transfer outside raster graphics starts it,
// End Raster Graphics (ESCrC) ends it and resets the compression method, and
// any command other than a transfer, a compression method or the end ends
// it too; a change of the source raster size therefore starts a new image.
// A block that ends before its source raster height is filled to it with
// rows of zeros, as a printer fills it.
// A printer reset (ESCE) forgets the configuration, palette and sizes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "decode/pcl_parser.hpp"

namespace decode {

// Configure Image Data: how the bytes of a row become pixels.
struct ImageConfig {
    int encoding = 0;                      // 1 indexed by pixel, 3 direct by pixel
    int index_bits = 0;                    // indexed: 1 to 8
    std::array<int, 3> field_bits{};       // direct: red, green, blue, 1 to 16 each
    std::array<std::uint32_t, 3> white{};  // long form only; zero otherwise
    bool long_form = false;
    int pixel_bits() const { return encoding == 1 ? index_bits : field_bits[0] + field_bits[1] + field_bits[2]; }
};

// The palette: red, green and blue of each of 256 entries (never set: black).
using Palette = std::array<std::array<std::uint32_t, 3>, 256>;

// What the rows of a raster graphics block are made of. Within a block
// none of it changes: the commands that change it end raster graphics.
struct RasterImage {
    std::int32_t width = 0;  // source raster width, pixels
    ImageConfig config;
    const Palette* palette = nullptr;
    std::uint32_t palette_limit = 0;  // no entry set since the last reset holds more
};

// The most pixels one image may have, 2^28: an A3 page at 600 dpi has 70
// million. Rows of a job cost a few bytes each but can stand for 65535
// pixels; without a limit a small job could fill a disk.
inline constexpr std::size_t kMaxImagePixels = std::size_t{1} << 28;

// What a command means, appended in words to a line as the sink asks.
class CommandWords {
public:
    virtual void append_to(std::string& out) const = 0;

protected:
    ~CommandWords() = default;
};

// What the decoder tells. Every call has a default that does nothing.
class RasterSink {
public:
    virtual ~RasterSink() = default;
    // Rows are unpacked and checked for every sink; only a sink that wants
    // them is told each, and whether it repeats the row before.
    virtual bool wants_rows() const { return false; }
    // A row of a block, `index` from 0: the bytes of a whole row (zero past
    // the bytes the data described); `repeats` when they are the row
    // before's, so that its pixels are those too.
    virtual void row(const RasterImage&, std::span<const std::uint8_t>, std::size_t /*index*/, bool /*repeats*/) {}
    // Rows the printer fills in with zeros at the end of a block that had
    // rows but ended before its source raster height: told after them.
    virtual void rows_filled(const RasterImage&, std::size_t /*count*/) {}
    // The end of a raster graphics block that had rows.
    virtual void end_image(const RasterImage&, std::size_t /*rows*/) {}
    // After each command has been applied.
    virtual void command(const Command&, const CommandWords&) {}
};

// What the whole job did.
struct RasterTotals {
    std::size_t rows = 0;         // rows the job sent
    std::size_t rows_filled = 0;  // rows the printer fills in
    std::size_t bytes_before_compression = 0;
    std::size_t bytes_after_compression = 0;
    bool ends_in_raster = false;   // without End Raster Graphics, or another command that ends it
    bool ends_in_pjl_job = false;  // opened by Universal Exit Language and not closed by it
};

// Told, as a job is decoded, that its bytes before an offset are read for
// good: a job mapped from its file gives back their pages, so that a large
// job costs little more memory than the part being read.
class JobProgress {
public:
    virtual void passed(std::size_t offset) = 0;

protected:
    ~JobProgress() = default;
};

// Applies every command of the job; refuses a malformed one with "at byte
// N: ...". With `progress`, tells it every few MiB how far the job is read.
RasterTotals decode_raster(std::span<const std::uint8_t> job, RasterSink& sink, JobProgress* progress = nullptr);

}  // namespace decode
