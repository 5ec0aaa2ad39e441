// Turns the commands of a colour raster job back into the image they carry:
// source size, image configuration, palette, and row transfers in
// compression methods 0 (raw), 1 (run length), 2 (PackBits) and 3 (delta
// row). Also says in words what each command means, for listings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decode/pcl_parser.hpp"
#include "pixmap/output.hpp"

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

// Applies the commands of a job in order. Each row is turned into pixels as
// it arrives (palette entries never set are black) and, when an image
// output is given, written there at once, so memory stays at one row.
class RasterDecoder {
public:
    RasterDecoder(std::span<const std::uint8_t> job, pixmap::Output* image = nullptr, std::uint32_t maxval = 0)
        : job_(job), image_(image), image_maxval_(maxval) {}

    // Applies one command; refuses a malformed one with "at byte N: ...".
    void apply(const Command& command);
    // What the command means, in words.
    std::string describe(const Command& command) const;

    // After the last command: the image's width, and the maxval that holds
    // every value (the white reference when the three are equal). Refuses
    // a job without a raster image.
    std::int32_t cols() const;
    std::uint32_t maxval() const;

    std::int32_t rows() const { return static_cast<std::int32_t>(row_count_); }
    std::size_t bytes_before_compression() const { return unpacked_bytes_; }
    std::size_t bytes_after_compression() const { return packed_bytes_; }

private:
    // What a listing needs to put one parameter in words.
    struct Mention {
        const Parameter& p;
        const std::string& value;  // as written, "0" when empty
        int compression;           // the method rows are sent in
    };
    struct CommandSpec {
        std::string_view family;  // parameterised and group character: "*r"
        char key;                 // the parameter letter in lower case
        std::string (*words)(const Mention& m);
        void (RasterDecoder::*apply)(const Command& c, const Parameter& p);  // null: no effect on the image
    };
    static const CommandSpec kCommands[];
    static const CommandSpec* find_spec(const Command& c, char key);
    static bool known_family(const Command& c);

    void set_source_width(const Command& c, const Parameter& p);
    void set_source_height(const Command& c, const Parameter& p);
    void set_component(const Command& c, const Parameter& p);
    void set_palette_entry(const Command& c, const Parameter& p);
    void set_compression(const Command& c, const Parameter& p);
    void configure(const Command& c, const Parameter& p);
    void transfer(const Command& c, const Parameter& p);
    std::size_t unpack(const Command& c, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& row) const;
    void emit_row(const std::vector<std::uint8_t>& row);

    std::span<const std::uint8_t> job_;
    pixmap::Output* image_;
    std::uint32_t image_maxval_;
    std::int32_t source_width_ = 0;
    std::int32_t source_height_ = 0;
    bool configured_ = false;
    ImageConfig config_;
    std::array<std::uint32_t, 3> components_{};  // red, green, blue registers
    std::vector<std::array<std::uint32_t, 3>> palette_ = std::vector<std::array<std::uint32_t, 3>>(256);
    int compression_ = 0;
    std::vector<std::uint8_t> row_;      // the last row, which a delta row edits
    std::vector<std::uint16_t> pixels_;  // the last row's samples
    std::uint32_t largest_value_ = 0;
    std::size_t row_count_ = 0;
    std::size_t unpacked_bytes_ = 0;
    std::size_t packed_bytes_ = 0;
};

// The job's image as a raw PPM. The job is decoded twice: once to check it
// and size the image, once to write it, so that nothing is written for a
// malformed job and no image is held whole.
void write_image(std::span<const std::uint8_t> job, pixmap::Output& out);

// One line per command (offset, the command as written, its meaning) and a
// summary line of rows and raster bytes before and after compression.
std::string list_commands(std::span<const std::uint8_t> job);

}  // namespace decode
