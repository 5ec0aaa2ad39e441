// Turns the commands of a colour raster job back into the images they carry:
// source size, image configuration, palette, and row transfers in
// compression methods 0 (raw), 1 (run length), 2 (PackBits) and 3 (delta
// row). Each raster graphics block (Start to End Raster Graphics, several in
// a job of several pages) is one image. Also says in words what each command
// means, for listings.
//
// Raster graphics follow PCL: a transfer outside raster graphics starts it,
// End Raster Graphics (ESCrC) ends it and resets the compression method, and
// any command other than a transfer, a compression method or the end ends
// it too; a change of the source raster size therefore starts a new image.
// A printer reset (ESCE) forgets the configuration, palette and sizes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decode/pcl_parser.hpp"
#include "base/output.hpp"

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

// The most pixels pcldecode writes for one image, 2^28: an A3 page at 600
// dpi has 70 million. Rows of a job cost a few bytes each but can stand for
// 65535 pixels; without a limit a small job could fill a disk.
inline constexpr std::size_t kMaxImagePixels = std::size_t{1} << 28;

// One image of the job: a raster graphics block with at least one row.
struct Page {
    std::int32_t cols = 0;
    std::int32_t rows = 0;
    std::uint32_t maxval = 0;  // holds every value of the image
};

// Applies the commands of a job in order. Each row is turned into pixels as
// it arrives (palette entries never set are black) and, when an image
// output is given, written there at once, so memory stays at one row.
class RasterDecoder {
public:
    enum class Work {
        list,   // rows are unpacked and checked, no more
        check,  // and the pages and their largest values found
        write,  // and written to the output, each page after its PPM header
    };
    // Writing needs the output and the pages a check found.
    RasterDecoder(std::span<const std::uint8_t> job, Work work, base::Output* image = nullptr,
                  std::span<const Page> pages = {})
        : job_(job), work_(work), image_(image), known_pages_(pages) {}

    // Applies one command; refuses a malformed one with "at byte N: ...".
    void apply(const Command& command);
    // What the command means, in words, appended to `out`.
    void describe(const Command& command, std::string& out) const;
    // After the last command: refuses a job that ends inside raster graphics
    // or inside a job opened by Universal Exit Language.
    void finish() const;

    const std::vector<Page>& pages() const { return pages_; }
    std::size_t rows() const { return row_count_; }
    std::size_t bytes_before_compression() const { return unpacked_bytes_; }
    std::size_t bytes_after_compression() const { return packed_bytes_; }

private:
    // What a listing needs to put one parameter in words.
    struct Mention {
        const Parameter& p;
        std::string_view value;  // as written, "0" when empty
        int compression;         // the method rows are sent in
    };
    struct CommandEntry {
        std::string_view family;                            // parameterised and group character: "*r"
        char key;                                           // the parameter letter in lower case
        bool in_raster;                                     // taken inside raster graphics without ending it
        void (*words)(const Mention& m, std::string& out);  // appends the parameter in words
        void (RasterDecoder::*apply)(const Command& c, const Parameter& p);  // null: no effect on the image
    };
    static const CommandEntry kCommands[];
    static const CommandEntry* find_command(const Command& c, char key);
    static bool known_family(const Command& c);
    static std::size_t family_index(char parameterised, char group);
    static bool keeps_raster(const Command& c);

    void set_source_width(const Command& c, const Parameter& p);
    void set_source_height(const Command& c, const Parameter& p);
    void set_component(const Command& c, const Parameter& p);
    void set_palette_entry(const Command& c, const Parameter& p);
    void set_compression(const Command& c, const Parameter& p);
    void configure(const Command& c, const Parameter& p);
    void start_raster(const Command& c, const Parameter& p);
    void end_raster(const Command& c, const Parameter& p);
    void transfer(const Command& c, const Parameter& p);
    void leave_raster(bool reset_compression);
    void reset();
    std::size_t unpack(const Command& c, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& row) const;
    void emit_row();
    void note_values();
    void decode_pixels();
    static void put_samples(std::uint8_t* out, const std::array<std::uint32_t, 3>& rgb, bool wide);
    static void copy_pixel(std::uint8_t* out, const std::array<std::uint8_t, 6>& colour, std::size_t bytes);
    std::uint32_t declared_maxval() const;
    std::uint32_t field_limit() const;
    bool values_may_pass_maxval() const;
    std::uint32_t page_maxval() const;

    std::span<const std::uint8_t> job_;
    Work work_;
    base::Output* image_;
    std::span<const Page> known_pages_;
    std::vector<Page> pages_;
    std::int32_t source_width_ = 0;
    std::int32_t source_height_ = 0;
    bool configured_ = false;
    ImageConfig config_;
    std::array<std::uint32_t, 3> components_{};  // red, green, blue registers
    std::array<std::array<std::uint32_t, 3>, 256> palette_{};
    std::uint32_t palette_limit_ = 0;  // no entry set since the last reset holds more
    int compression_ = 0;
    bool in_raster_ = false;
    bool in_pjl_job_ = false;                 // between two Universal Exit Language commands
    std::size_t block_rows_ = 0;              // rows of the current raster graphics block
    std::vector<std::uint8_t> row_;           // the last row, which a delta row edits
    std::size_t row_length_ = 0;              // beyond it the row is zero
    std::vector<std::uint8_t> previous_row_;  // the row whose pixels are in pixels_
    std::size_t previous_length_ = 0;
    std::vector<std::uint8_t> pixels_;                             // its samples as they are written
    std::array<std::array<std::uint8_t, 6>, 256> colour_bytes_{};  // each palette entry's samples
    std::uint32_t largest_value_ = 0;                              // of the current block's colour fields
    std::array<bool, 256> used_indices_{};                         // palette entries the current block uses
    bool scan_values_ = false;                                     // the current block's values are looked at
    std::size_t row_count_ = 0;
    std::size_t unpacked_bytes_ = 0;
    std::size_t packed_bytes_ = 0;
};

// The job's images as a stream of raw PPMs, one per raster graphics block.
// The job is decoded twice: once to check it and size the images, once to
// write them, so that nothing is written for a malformed job and no image is
// held whole. Commands are read one at a time in both passes.
void write_images(std::span<const std::uint8_t> job, base::Output& out);

// One line per command (offset, the command as written, its meaning) and a
// summary line of rows and raster bytes before and after compression. The
// job is checked first, so that nothing is written for a malformed job; then
// the lines go out one at a time.
void list_commands(std::span<const std::uint8_t> job, base::Output& out);

// The same in steps: checking a whole job and finding its images (refusing
// a malformed or truncated job, or one without any image), writing the
// images a check found; checking a job as a listing reads it (which, unlike
// the images, takes a job that ends inside raster graphics), and writing
// its listing.
std::vector<Page> find_pages(std::span<const std::uint8_t> job);
void write_images(std::span<const std::uint8_t> job, std::span<const Page> pages, base::Output& out);
void check_listing(std::span<const std::uint8_t> job);
void write_listing(std::span<const std::uint8_t> job, base::Output& out);

}  // namespace decode
