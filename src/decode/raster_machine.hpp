// The raster state machine of the decoder, as its two files share it:
// raster_decoder.cpp applies the commands, raster_commands.cpp holds the
// table of the commands it knows and says each in words. Private to
// src/decode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "decode/pcl_parser.hpp"
#include "decode/raster_decoder.hpp"

namespace decode {

// The raster state machine over one job, telling the sink.
class RasterDecoder {
public:
    RasterDecoder(std::span<const std::uint8_t> job, RasterSink& sink)
        : job_(job), sink_(sink), rows_wanted_(sink.wants_rows()) {}

    // Applies one command; refuses a malformed one with "at byte N: ...".
    void apply(const Command& command);
    // What the command means, in words, appended to `out`.
    void describe(const Command& command, std::string& out) const;
    RasterTotals totals() const;

private:
    // One parameter as a listing says it.
    struct SaidParameter {
        const Parameter& p;
        std::string_view value;  // as written, "0" when empty
        int compression;         // the method rows are sent in
    };
    struct CommandEntry {
        std::string_view family;                                  // parameterised and group character: "*r"
        char key;                                                 // the parameter letter in lower case
        bool in_raster;                                           // taken inside raster graphics without ending it
        void (*words)(const SaidParameter& s, std::string& out);  // appends the parameter in words
        void (RasterDecoder::*apply)(const Command& c, const Parameter& p);  // null: no effect on the image
    };
    static const CommandEntry kCommands[];
    // The families of the table: *r &a *o *t *v *b &l *p &f.
    static constexpr std::size_t kFamilyCount = 9;
    static const CommandEntry* find_command(const Command& c, char key);
    static std::size_t family_index(char parameterised, char group);
    static bool known_family(const Command& c);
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
    void skip_rows(const Command& c, const Parameter& p);
    // Checks that a row may come now, starting raster graphics if needed.
    void begin_row(const Command& c);
    // A row of zeros: a Y offset's, or one the printer fills in.
    void zero_row(const Command& c);
    void start_block();
    // Hands the row just decoded to the sink and counts it.
    void finish_row();
    void leave_raster(bool reset_compression, const Command& c);
    void reset();
    RasterImage image() const { return {source_width_, config_, &palette_, palette_limit_}; }

    std::span<const std::uint8_t> job_;
    RasterSink& sink_;
    bool rows_wanted_;
    std::int32_t source_width_ = 0;
    std::int32_t source_height_ = 0;
    bool configured_ = false;
    ImageConfig config_;
    std::array<std::uint32_t, 3> components_{};  // red, green, blue registers
    Palette palette_{};
    std::uint32_t palette_limit_ = 0;
    int compression_ = 0;
    bool in_raster_ = false;
    bool in_pjl_job_ = false;                 // between two Universal Exit Language commands
    std::size_t block_rows_ = 0;              // rows of the current raster graphics block
    std::vector<std::uint8_t> row_;           // the last row: the seed row of delta rows
    std::size_t row_length_ = 0;              // beyond it the row is zero
    std::vector<std::uint8_t> previous_row_;  // the row before, to tell a repeated row
    std::size_t previous_length_ = 0;
    RasterTotals totals_;
};

}  // namespace decode
