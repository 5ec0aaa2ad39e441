#include "decode/raster_decoder.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "decode/decompress.hpp"
#include "decode/pixels.hpp"
#include "decode/words.hpp"

namespace decode {

namespace {

using base::Message;

[[noreturn]] void refuse(Message message, const Command& c) { base::fail(message, {std::to_string(c.offset)}); }

// A parameter's value as a whole number within [low, high]; refuses any
// other, naming `what`.
std::int32_t value_in_range(const Command& c, const Parameter& p, double low, double high, const char* what) {
    const double v = p.number();
    if (!(v >= low && v <= high) || v != std::floor(v)) {
        base::fail(Message::parameter_out_of_range, {std::to_string(c.offset), what, p.value});
    }
    return static_cast<std::int32_t>(v);
}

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
    void begin_row(const Command& c, const Parameter& p);
    // Hands the row just decoded to the sink and counts it.
    void finish_row();
    void leave_raster(bool reset_compression);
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

// Every command the decoder knows, by family and parameter letter: whether
// raster graphics go on through it, what it says of the parameter in a
// listing, and what applying it changes. Other parameters of these families
// are listed as unknown; other families are skipped with their data.
const RasterDecoder::CommandEntry RasterDecoder::kCommands[] = {
    {"*r", 's', false,
     [](const SaidParameter& s, std::string& out) { say(out, {"source raster width ", s.value, " pixels"}); },
     &RasterDecoder::set_source_width},
    {"*r", 't', false,
     [](const SaidParameter& s, std::string& out) { say(out, {"source raster height ", s.value, " pixels"}); },
     &RasterDecoder::set_source_height},
    {"*r", 'a', true,
     [](const SaidParameter& s, std::string& out) {
         say(out, {s.p.number() >= 2 ? "start raster graphics, scaled" : "start raster graphics"});
     },
     &RasterDecoder::start_raster},
    {"*r", 'c', true, [](const SaidParameter&, std::string& out) { say(out, {"end raster graphics"}); },
     &RasterDecoder::end_raster},
    {"*r", 'b', true, [](const SaidParameter&, std::string& out) { say(out, {"end raster graphics"}); },
     &RasterDecoder::end_raster},
    {"&a", 'h', false,
     [](const SaidParameter& s, std::string& out) { say(out, {"move horizontally ", s.value, " decipoints"}); },
     nullptr},
    {"&a", 'v', false,
     [](const SaidParameter& s, std::string& out) { say(out, {"move vertically ", s.value, " decipoints"}); },
     nullptr},
    {"&l", 'a', false,
     [](const SaidParameter& s, std::string& out) {
         say(out, {"page size ", s.value, " (", paper_name(small_number(s.p)), ")"});
     },
     nullptr},
    {"&l", 'h', false,
     [](const SaidParameter& s, std::string& out) {
         say(out, {"paper source ", s.value, " (", tray_name(small_number(s.p)), ")"});
     },
     nullptr},
    {"&l", 'm', false,
     [](const SaidParameter& s, std::string& out) {
         say(out, {"media type ", s.value, " (", media_name(small_number(s.p)), ")"});
     },
     nullptr},
    {"&l", 's', false,
     [](const SaidParameter& s, std::string& out) {
         say(out, {"duplex ", s.value, " (", duplex_name(small_number(s.p)), ")"});
     },
     nullptr},
    {"&l", 'o', false, [](const SaidParameter& s, std::string& out) { say(out, {"orientation ", s.value}); },
     nullptr},
    {"&l", 'e', false, [](const SaidParameter& s, std::string& out) { say(out, {"top margin ", s.value, " lines"}); },
     nullptr},
    {"*p", 'x', false,
     [](const SaidParameter& s, std::string& out) { say(out, {"cursor to column ", s.value, " (1/300 inch)"}); },
     nullptr},
    {"*p", 'y', false,
     [](const SaidParameter& s, std::string& out) { say(out, {"cursor to row ", s.value, " (1/300 inch)"}); },
     nullptr},
    {"*o", 'q', false, [](const SaidParameter& s, std::string& out) { say(out, {"print quality ", s.value}); },
     nullptr},
    {"*t", 'h', false,
     [](const SaidParameter& s, std::string& out) { say(out, {"destination width ", s.value, " decipoints"}); },
     nullptr},
    {"*t", 'v', false,
     [](const SaidParameter& s, std::string& out) { say(out, {"destination height ", s.value, " decipoints"}); },
     nullptr},
    {"*t", 'r', false,
     [](const SaidParameter& s, std::string& out) { say(out, {"raster resolution ", s.value, " dots per inch"}); },
     nullptr},
    {"*t", 'i', false, [](const SaidParameter& s, std::string& out) { say(out, {"gamma ", s.value}); }, nullptr},
    {"*t", 'k', false, [](const SaidParameter& s, std::string& out) { say(out, {"dark image ", s.value}); },
     nullptr},
    {"*t", 'j', false,
     [](const SaidParameter& s, std::string& out) {
         say(out, {"render algorithm ", s.value, " (", render_name(small_number(s.p)), ")"});
     },
     nullptr},
    {"*v", 'w', false,
     [](const SaidParameter& s, std::string& out) {
         say(out, {"configure image data, ", std::to_string(s.p.data_length), " bytes"});
     },
     &RasterDecoder::configure},
    {"*v", 'a', false, [](const SaidParameter& s, std::string& out) { say(out, {"red ", s.value}); },
     &RasterDecoder::set_component},
    {"*v", 'b', false, [](const SaidParameter& s, std::string& out) { say(out, {"green ", s.value}); },
     &RasterDecoder::set_component},
    {"*v", 'c', false, [](const SaidParameter& s, std::string& out) { say(out, {"blue ", s.value}); },
     &RasterDecoder::set_component},
    {"*v", 'i', false, [](const SaidParameter& s, std::string& out) { say(out, {"palette entry ", s.value}); },
     &RasterDecoder::set_palette_entry},
    {"*b", 'm', true,
     [](const SaidParameter& s, std::string& out) {
         say(out, {"compression method ", s.value, " (", method_name(small_number(s.p)), ")"});
     },
     &RasterDecoder::set_compression},
    {"*b", 'y', true,
     [](const SaidParameter& s, std::string& out) { say(out, {"skip ", s.value, " rows (Y offset)"}); },
     &RasterDecoder::skip_rows},
    {"*b", 'w', true,
     [](const SaidParameter& s, std::string& out) {
         say(out, {"transfer ", std::to_string(s.p.data_length), " bytes, method ", std::to_string(s.compression)});
     },
     &RasterDecoder::transfer},
};

// The table's rows by family and letter, found once: every parameter of a
// job is looked up several times.
const RasterDecoder::CommandEntry* RasterDecoder::find_command(const Command& c, char key) {
    static const auto kByLetter = [] {
        std::array<std::array<const CommandEntry*, 26>, 8> by_letter{};
        for (const CommandEntry& entry : kCommands) {
            by_letter[family_index(entry.family[0], entry.family[1])][static_cast<std::size_t>(entry.key - 'a')] =
                &entry;
        }
        return by_letter;
    }();
    if (c.kind != Command::Kind::sequence || key < 'a' || key > 'z') return nullptr;
    const std::size_t family = family_index(c.parameterised, c.group);
    return family < kByLetter.size() ? kByLetter[family][static_cast<std::size_t>(key - 'a')] : nullptr;
}

// The known families in a fixed order: *r &a *o *t *v *b &l *p; 8 for any
// other.
std::size_t RasterDecoder::family_index(char parameterised, char group) {
    constexpr std::string_view kFamilies[] = {"*r", "&a", "*o", "*t", "*v", "*b", "&l", "*p"};
    for (std::size_t i = 0; i < std::size(kFamilies); ++i) {
        if (kFamilies[i][0] == parameterised && kFamilies[i][1] == group) return i;
    }
    return std::size(kFamilies);
}

bool RasterDecoder::known_family(const Command& c) {
    return c.kind == Command::Kind::sequence && family_index(c.parameterised, c.group) < 8;
}

bool RasterDecoder::keeps_raster(const Command& c) {
    if (c.kind != Command::Kind::sequence || c.parameters.empty()) return false;
    for (const Parameter& p : c.parameters) {
        const CommandEntry* entry = find_command(c, p.key());
        if (entry == nullptr || !entry->in_raster) return false;
    }
    return true;
}

void RasterDecoder::apply(const Command& c) {
    if (in_raster_ && !keeps_raster(c)) leave_raster(true);
    if (c.is_printer_reset()) reset();
    if (c.is_universal_exit()) in_pjl_job_ = !in_pjl_job_;
    for (const Parameter& p : c.parameters) {
        const CommandEntry* entry = find_command(c, p.key());
        if (entry != nullptr && entry->apply != nullptr) (this->*(entry->apply))(c, p);
    }
}

void RasterDecoder::reset() {
    source_width_ = 0;
    source_height_ = 0;
    configured_ = false;
    components_ = {};
    std::fill(palette_.begin(), palette_.end(), std::array<std::uint32_t, 3>{});
    palette_limit_ = 0;
    compression_ = 0;
}

RasterTotals RasterDecoder::totals() const {
    RasterTotals t = totals_;
    t.ends_in_raster = in_raster_;
    t.ends_in_pjl_job = in_pjl_job_;
    return t;
}

void RasterDecoder::set_source_width(const Command& c, const Parameter& p) {
    source_width_ = value_in_range(c, p, 0, 65535, "source raster width");
}

void RasterDecoder::set_source_height(const Command& c, const Parameter& p) {
    source_height_ = value_in_range(c, p, 0, 65535, "source raster height");
}

void RasterDecoder::set_component(const Command& c, const Parameter& p) {
    components_[static_cast<std::size_t>(p.key() - 'a')] =
        static_cast<std::uint32_t>(value_in_range(c, p, 0, 65535, "palette component"));
}

// The component registers start again from zero after each entry.
void RasterDecoder::set_palette_entry(const Command& c, const Parameter& p) {
    const auto index = static_cast<std::size_t>(value_in_range(c, p, 0, 255, "palette index"));
    palette_[index] = components_;
    palette_limit_ = std::max({palette_limit_, components_[0], components_[1], components_[2]});
    components_ = {};
}

void RasterDecoder::set_compression(const Command& c, const Parameter& p) {
    compression_ = value_in_range(c, p, 0, 3, "compression method");
}

void RasterDecoder::configure(const Command& c, const Parameter& p) {
    config_ = read_configuration(job_.subspan(p.data_offset, p.data_length), c.offset);
    configured_ = true;
}

// Start Raster Graphics inside raster graphics is ignored.
void RasterDecoder::start_raster(const Command&, const Parameter&) {
    if (in_raster_) return;
    in_raster_ = true;
    block_rows_ = 0;
}

// ESC*rC resets the compression method; the older ESC*rB keeps it.
void RasterDecoder::end_raster(const Command&, const Parameter& p) {
    if (in_raster_) leave_raster(p.key() == 'c');
}

void RasterDecoder::leave_raster(bool reset_compression) {
    in_raster_ = false;
    if (reset_compression) compression_ = 0;
    if (block_rows_ > 0) sink_.end_image(image(), block_rows_);
}

void RasterDecoder::begin_row(const Command& c, const Parameter& p) {
    if (!configured_) refuse(Message::data_before_configuration, c);
    if (source_width_ == 0) refuse(Message::data_before_width, c);
    if (!in_raster_) start_raster(c, p);
    if (source_height_ != 0 && block_rows_ >= static_cast<std::size_t>(source_height_)) {
        refuse(Message::rows_past_height, c);
    }
    if ((block_rows_ + 1) * static_cast<std::size_t>(source_width_) > kMaxImagePixels) {
        base::fail(Message::image_pixels, {std::to_string(c.offset), std::to_string(kMaxImagePixels)});
    }
    if (block_rows_ == 0) {
        // A block's first row: the seed row of delta rows is zero.
        const auto bits = static_cast<std::size_t>(source_width_) * static_cast<std::size_t>(config_.pixel_bits());
        row_.assign((bits + 7) / 8, 0);
        previous_row_.assign(row_.size(), 0);
        row_length_ = 0;
        previous_length_ = 0;
    }
}

void RasterDecoder::finish_row() {
    if (rows_wanted_) {
        // Within a block the palette and configuration cannot change, so a
        // row of the same bytes as the one before has the same pixels.
        const auto span = static_cast<std::ptrdiff_t>(std::max(row_length_, previous_length_));
        const bool repeats = block_rows_ > 0 && std::equal(row_.begin(), row_.begin() + span, previous_row_.begin());
        if (!repeats) {
            std::copy(row_.begin(), row_.begin() + span, previous_row_.begin());
            previous_length_ = row_length_;
        }
        sink_.row(image(), row_, block_rows_, repeats);
    }
    ++block_rows_;
    ++totals_.rows;
}

void RasterDecoder::transfer(const Command& c, const Parameter& p) {
    begin_row(c, p);
    // Methods other than delta row start from zeros. Only the bytes a row
    // wrote can be non-zero: a wide raster of short rows costs no more than
    // its data.
    if (!edits_seed_row(compression_)) {
        std::fill(row_.begin(), row_.begin() + static_cast<std::ptrdiff_t>(row_length_), 0);
        row_length_ = 0;
    }
    const std::size_t described =
        kDecompress[static_cast<std::size_t>(compression_)](job_.subspan(p.data_offset, p.data_length), row_, c.offset);
    row_length_ = std::max(row_length_, std::min(described, row_.size()));
    totals_.bytes_before_compression += described;
    totals_.bytes_after_compression += p.data_length;
    finish_row();
}

// A Y offset moves down over rows of zeros, and leaves the seed row zero.
void RasterDecoder::skip_rows(const Command& c, const Parameter& p) {
    const std::int32_t n = value_in_range(c, p, 0, 65535, "Y offset");
    for (std::int32_t i = 0; i < n; ++i) {
        begin_row(c, p);
        std::fill(row_.begin(), row_.begin() + static_cast<std::ptrdiff_t>(row_length_), 0);
        row_length_ = 0;
        finish_row();
    }
}

void RasterDecoder::describe(const Command& c, std::string& out) const {
    switch (c.kind) {
        case Command::Kind::form_feed: return say(out, {"form feed"});
        case Command::Kind::text: return say(out, {"text, ", std::to_string(c.length), " bytes"});
        case Command::Kind::pjl_line: {
            std::string_view line(reinterpret_cast<const char*>(job_.data()) + c.offset, c.length);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
            return say(out, {"PJL: ", line});
        }
        case Command::Kind::short_sequence:
            return say(out, {c.is_printer_reset() ? "printer reset" : "unknown command"});
        case Command::Kind::sequence: break;
    }
    if (c.is_universal_exit()) return say(out, {"universal exit language"});
    if (!known_family(c)) {
        std::size_t data = 0;
        for (const Parameter& p : c.parameters) data += p.data_length;
        if (data == 0) return say(out, {"unknown command"});
        return say(out, {"unknown command, ", std::to_string(data), " bytes of data skipped"});
    }
    bool first = true;
    for (const Parameter& p : c.parameters) {
        if (!first) out += ", ";
        first = false;
        const CommandEntry* entry = find_command(c, p.key());
        if (entry != nullptr) {
            entry->words({p, p.value.empty() ? "0" : p.value, compression_}, out);
        } else {
            say(out, {"unknown parameter ", std::string_view(&p.letter, 1)});
        }
    }
}

}  // namespace

RasterTotals decode_raster(std::span<const std::uint8_t> job, RasterSink& sink) {
    RasterDecoder decoder(job, sink);
    CommandReader reader(job);
    for (Command c; reader.next(c);) {
        decoder.apply(c);
        struct Words final : CommandWords {
            const RasterDecoder& decoder;
            const Command& command;
            Words(const RasterDecoder& d, const Command& c) : decoder(d), command(c) {}
            void append_to(std::string& out) const override { decoder.describe(command, out); }
        };
        sink.command(c, Words(decoder, c));
    }
    return decoder.totals();
}

}  // namespace decode
