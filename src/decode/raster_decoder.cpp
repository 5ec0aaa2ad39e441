#include "decode/raster_decoder.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/failure.hpp"
#include "pixmap/ppm_writer.hpp"

namespace decode {

namespace {

using base::Message;

// The loops that expand a row into pixels. Under the fuzzer, tracing their
// every comparison costs more than the decoding and guides it nowhere: what
// reaches them is decided by the commands and the row data, whose code stays
// instrumented (and the sanitizers check these loops as any other).
#if defined(__clang__) && defined(PCLRASTER_FUZZING)
#define PIXEL_LOOP __attribute__((no_sanitize("coverage")))
#else
#define PIXEL_LOOP
#endif

[[noreturn]] void refuse(Message message, const Command& c) { base::fail(message, {std::to_string(c.offset)}); }

std::int32_t whole(const Command& c, const Parameter& p, double low, double high, const char* what) {
    const double v = p.number();
    if (!(v >= low && v <= high) || v != std::floor(v)) {
        base::fail(Message::parameter_out_of_range, {std::to_string(c.offset), what, p.value});
    }
    return static_cast<std::int32_t>(v);
}

std::uint32_t u16(const std::uint8_t* b) { return static_cast<std::uint32_t>(b[0] << 8 | b[1]); }

const char* method_name(int method) {
    switch (method) {
        case 0: return "uncompressed";
        case 1: return "run length";
        case 2: return "PackBits";
        case 3: return "delta row";
        default: return "unknown";
    }
}

const char* render_name(int algorithm) {
    switch (algorithm) {
        case 0: return "printer default";
        case 3: return "ordered dither";
        case 4: return "error diffusion";
        case 7: return "cluster dither";
        default: return "other";
    }
}

std::string_view number_text(const Parameter& p) { return p.value.empty() ? "0" : p.value; }

// Appends the parts of a phrase: a listing is built in one string, without
// a string for every word.
void say(std::string& out, std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) out += part;
}

// A parameter as a small whole number for naming it; -1 when it is no
// such number (a value of any size may stand in a job).
int small_number(const Parameter& p) {
    const double v = p.number();
    return v >= 0 && v <= 255 && v == std::floor(v) ? static_cast<int>(v) : -1;
}

// Reads fields of 1 to 16 bits, high bit first, from a row.
class BitReader {
public:
    explicit BitReader(const std::uint8_t* bytes) : bytes_(bytes) {}
    PIXEL_LOOP std::uint32_t read(int width) {
        while (available_ < width) {
            bits_ = bits_ << 8 | *bytes_++;
            available_ += 8;
        }
        available_ -= width;
        return static_cast<std::uint32_t>(bits_ >> available_) & ((1u << width) - 1);
    }

private:
    const std::uint8_t* bytes_;
    std::uint64_t bits_ = 0;  // bytes taken, the unread bits at the bottom
    int available_ = 0;
};

}  // namespace

// Every command the decoder knows, by family and parameter letter: whether
// raster graphics go on through it, what it says of the parameter in a
// listing, and what applying it changes. Other parameters of these families
// are listed as unknown; other families are skipped with their data.
const RasterDecoder::CommandEntry RasterDecoder::kCommands[] = {
    {"*r", 's', false, [](const Mention& m, std::string& out) { say(out, {"source raster width ", m.value, " pixels"}); },
     &RasterDecoder::set_source_width},
    {"*r", 't', false, [](const Mention& m, std::string& out) { say(out, {"source raster height ", m.value, " pixels"}); },
     &RasterDecoder::set_source_height},
    {"*r", 'a', true,
     [](const Mention& m, std::string& out) {
         say(out, {m.p.number() >= 2 ? "start raster graphics, scaled" : "start raster graphics"});
     },
     &RasterDecoder::start_raster},
    {"*r", 'c', true, [](const Mention&, std::string& out) { say(out, {"end raster graphics"}); },
     &RasterDecoder::end_raster},
    {"*r", 'b', true, [](const Mention&, std::string& out) { say(out, {"end raster graphics"}); },
     &RasterDecoder::end_raster},
    {"&a", 'h', false, [](const Mention& m, std::string& out) { say(out, {"move horizontally ", m.value, " decipoints"}); },
     nullptr},
    {"&a", 'v', false, [](const Mention& m, std::string& out) { say(out, {"move vertically ", m.value, " decipoints"}); },
     nullptr},
    {"*o", 'q', false, [](const Mention& m, std::string& out) { say(out, {"print quality ", m.value}); }, nullptr},
    {"*t", 'h', false, [](const Mention& m, std::string& out) { say(out, {"destination width ", m.value, " decipoints"}); },
     nullptr},
    {"*t", 'v', false,
     [](const Mention& m, std::string& out) { say(out, {"destination height ", m.value, " decipoints"}); }, nullptr},
    {"*t", 'r', false,
     [](const Mention& m, std::string& out) { say(out, {"raster resolution ", m.value, " dots per inch"}); }, nullptr},
    {"*t", 'i', false, [](const Mention& m, std::string& out) { say(out, {"gamma ", m.value}); }, nullptr},
    {"*t", 'k', false, [](const Mention& m, std::string& out) { say(out, {"dark image ", m.value}); }, nullptr},
    {"*t", 'j', false,
     [](const Mention& m, std::string& out) {
         say(out, {"render algorithm ", m.value, " (", render_name(small_number(m.p)), ")"});
     },
     nullptr},
    {"*v", 'w', false,
     [](const Mention& m, std::string& out) {
         say(out, {"configure image data, ", std::to_string(m.p.data_length), " bytes"});
     },
     &RasterDecoder::configure},
    {"*v", 'a', false, [](const Mention& m, std::string& out) { say(out, {"red ", m.value}); },
     &RasterDecoder::set_component},
    {"*v", 'b', false, [](const Mention& m, std::string& out) { say(out, {"green ", m.value}); },
     &RasterDecoder::set_component},
    {"*v", 'c', false, [](const Mention& m, std::string& out) { say(out, {"blue ", m.value}); },
     &RasterDecoder::set_component},
    {"*v", 'i', false, [](const Mention& m, std::string& out) { say(out, {"palette entry ", m.value}); },
     &RasterDecoder::set_palette_entry},
    {"*b", 'm', true,
     [](const Mention& m, std::string& out) {
         say(out, {"compression method ", m.value, " (", method_name(small_number(m.p)), ")"});
     },
     &RasterDecoder::set_compression},
    {"*b", 'w', true,
     [](const Mention& m, std::string& out) {
         say(out, {"transfer ", std::to_string(m.p.data_length), " bytes, method ", std::to_string(m.compression)});
     },
     &RasterDecoder::transfer},
};

// The table's rows by family and letter, found once: every parameter of a
// job is looked up several times.
const RasterDecoder::CommandEntry* RasterDecoder::find_command(const Command& c, char key) {
    static const auto kByLetter = [] {
        std::array<std::array<const CommandEntry*, 26>, 6> by_letter{};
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

// The known families in a fixed order: *r &a *o *t *v *b; 6 for any other.
std::size_t RasterDecoder::family_index(char parameterised, char group) {
    if (parameterised == '&') return group == 'a' ? 1 : 6;
    if (parameterised != '*') return 6;
    switch (group) {
        case 'r': return 0;
        case 'o': return 2;
        case 't': return 3;
        case 'v': return 4;
        case 'b': return 5;
        default: return 6;
    }
}

bool RasterDecoder::known_family(const Command& c) {
    return c.kind == Command::Kind::sequence && family_index(c.parameterised, c.group) < 6;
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

void RasterDecoder::finish() const {
    if (in_raster_) base::fail(Message::job_ends_in_raster, {std::to_string(job_.size())});
    if (in_pjl_job_) base::fail(Message::job_ends_in_pjl_job, {std::to_string(job_.size())});
}

void RasterDecoder::set_source_width(const Command& c, const Parameter& p) {
    source_width_ = whole(c, p, 0, 65535, "source raster width");
}

void RasterDecoder::set_source_height(const Command& c, const Parameter& p) {
    source_height_ = whole(c, p, 0, 65535, "source raster height");
}

void RasterDecoder::set_component(const Command& c, const Parameter& p) {
    components_[static_cast<std::size_t>(p.key() - 'a')] =
        static_cast<std::uint32_t>(whole(c, p, 0, 65535, "palette component"));
}

// The component registers start again from zero after each entry.
void RasterDecoder::set_palette_entry(const Command& c, const Parameter& p) {
    const auto index = static_cast<std::size_t>(whole(c, p, 0, 255, "palette index"));
    palette_[index] = components_;
    palette_limit_ = std::max({palette_limit_, components_[0], components_[1], components_[2]});
    components_ = {};
}

void RasterDecoder::set_compression(const Command& c, const Parameter& p) {
    compression_ = whole(c, p, 0, 3, "compression method");
}

void RasterDecoder::configure(const Command& c, const Parameter& p) {
    const std::uint8_t* d = job_.data() + p.data_offset;
    if (p.data_length != 6 && p.data_length != 18) refuse(Message::configuration_size, c);
    ImageConfig config;
    config.encoding = d[1];
    config.index_bits = d[2];
    config.field_bits = {d[3], d[4], d[5]};
    config.long_form = p.data_length == 18;
    if (config.long_form) config.white = {u16(d + 6), u16(d + 8), u16(d + 10)};
    if (d[0] != 0) refuse(Message::colour_space, c);
    if (config.encoding == 1) {
        if (config.index_bits < 1 || config.index_bits > 8) refuse(Message::index_bits, c);
    } else if (config.encoding == 3) {
        for (int bits : config.field_bits) {
            if (bits < 1 || bits > 16) refuse(Message::field_bits, c);
        }
    } else {
        refuse(Message::pixel_encoding, c);
    }
    config_ = config;
    configured_ = true;
}

// Start Raster Graphics inside raster graphics is ignored.
void RasterDecoder::start_raster(const Command&, const Parameter&) {
    if (in_raster_) return;
    in_raster_ = true;
    block_rows_ = 0;
    largest_value_ = 0;
    used_indices_.fill(false);
}

// Only an image whose values may pass its declared maxval needs its rows
// looked at while checking; a job from pclraster never does.
bool RasterDecoder::values_may_pass_maxval() const { return field_limit() > declared_maxval(); }

// ESC*rC resets the compression method; the older ESC*rB keeps it.
void RasterDecoder::end_raster(const Command&, const Parameter& p) {
    if (in_raster_) leave_raster(p.key() == 'c');
}

void RasterDecoder::leave_raster(bool reset_compression) {
    in_raster_ = false;
    if (reset_compression) compression_ = 0;
    if (block_rows_ == 0) return;
    if (work_ == Work::check) {
        pages_.push_back({source_width_, static_cast<std::int32_t>(block_rows_), page_maxval()});
    } else {
        pages_.push_back(work_ == Work::write ? known_pages_[pages_.size()] : Page{});
    }
}

// The maxval an image declares: the white reference when the three are
// equal, else the largest value a field can hold (255 for palettes).
std::uint32_t RasterDecoder::declared_maxval() const {
    const auto& w = config_.white;
    if (config_.long_form && w[0] == w[1] && w[1] == w[2] && w[0] > 0) return w[0];
    if (config_.encoding == 3) return field_limit();
    return 255;
}

// The largest value a colour field can hold, or at least as much as any
// palette entry holds.
std::uint32_t RasterDecoder::field_limit() const {
    if (config_.encoding == 3) {
        return (1u << std::max({config_.field_bits[0], config_.field_bits[1], config_.field_bits[2]})) - 1;
    }
    return palette_limit_;
}

// The maxval of an image: the declared one, raised to any value the image
// holds above it.
std::uint32_t RasterDecoder::page_maxval() const {
    const std::uint32_t m = declared_maxval();
    std::uint32_t largest = largest_value_;
    for (std::size_t i = 0; i < used_indices_.size(); ++i) {
        if (used_indices_[i]) largest = std::max({largest, palette_[i][0], palette_[i][1], palette_[i][2]});
    }
    return std::max(m, largest);
}

void RasterDecoder::transfer(const Command& c, const Parameter& p) {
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
        // A block's first row: the seed row of delta rows is zero, and the
        // image's header goes out before its rows.
        const auto bits = static_cast<std::size_t>(source_width_) * static_cast<std::size_t>(config_.pixel_bits());
        row_.assign((bits + 7) / 8, 0);
        previous_row_.assign(row_.size(), 0);
        row_length_ = 0;
        previous_length_ = 0;
        if (work_ == Work::write) {
            const Page& page = known_pages_[pages_.size()];
            pixmap::write_ppm_header(*image_, page.cols, page.rows, page.maxval);
        }
    }
    // A delta row edits the row before; the other methods start from zeros.
    // Only the bytes a row wrote can be non-zero: a wide raster of short
    // rows costs no more than its data.
    if (compression_ != 3) {
        std::fill(row_.begin(), row_.begin() + static_cast<std::ptrdiff_t>(row_length_), 0);
        row_length_ = 0;
    }
    const std::size_t described = unpack(c, job_.subspan(p.data_offset, p.data_length), row_);
    row_length_ = std::max(row_length_, std::min(described, row_.size()));
    unpacked_bytes_ += described;
    packed_bytes_ += p.data_length;
    if (work_ != Work::list) emit_row();
    ++block_rows_;
    ++row_count_;
}

// Within a block the palette and configuration cannot change (their
// commands end raster graphics), so a row of the same bytes as the one
// before has the same pixels: empty and repeated rows cost a comparison.
void RasterDecoder::emit_row() {
    const auto span = static_cast<std::ptrdiff_t>(std::max(row_length_, previous_length_));
    if (block_rows_ == 0 || !std::equal(row_.begin(), row_.begin() + span, previous_row_.begin())) {
        std::copy(row_.begin(), row_.begin() + span, previous_row_.begin());
        previous_length_ = row_length_;
        if (work_ == Work::check) {
            if (block_rows_ == 0) scan_values_ = values_may_pass_maxval();
            if (scan_values_) note_values();
        } else {
            decode_pixels();
        }
    }
    if (work_ == Work::write) image_->put_bytes(pixels_.data(), pixels_.size());
}

// The check finds each image's largest value: of the palette entries used,
// or of the colour fields.
PIXEL_LOOP void RasterDecoder::note_values() {
    const auto cols = static_cast<std::size_t>(source_width_);
    BitReader bits(row_.data());
    // Through a pointer: an index of at most 8 bits is always in range.
    bool* const used = used_indices_.data();
    if (config_.encoding == 1 && config_.index_bits == 8) {
        for (std::size_t x = 0; x < cols; ++x) used[row_[x]] = true;
        return;
    }
    if (config_.encoding == 1) {
        for (std::size_t x = 0; x < cols; ++x) used[bits.read(config_.index_bits)] = true;
        return;
    }
    std::uint32_t largest = largest_value_;
    for (std::size_t x = 0; x < cols; ++x) {
        for (int bits_of_field : config_.field_bits) largest = std::max(largest, bits.read(bits_of_field));
    }
    largest_value_ = largest;
}

// The row as it goes out: samples of one byte, or of two (high byte first)
// when the page's maxval is above 255. Palette colours are turned into
// bytes once per block.
PIXEL_LOOP void RasterDecoder::decode_pixels() {
    const auto cols = static_cast<std::size_t>(source_width_);
    const bool wide = known_pages_[pages_.size()].maxval > 255;
    const std::size_t pixel_bytes = wide ? 6 : 3;
    pixels_.resize(pixel_bytes * cols);
    std::uint8_t* px = pixels_.data();
    if (config_.encoding == 1) {
        if (block_rows_ == 0) {
            for (std::size_t i = 0; i < palette_.size(); ++i) put_samples(colour_bytes_[i].data(), palette_[i], wide);
        }
        // Through a pointer: an index of at most 8 bits is always in range.
        const std::array<std::uint8_t, 6>* const colours = colour_bytes_.data();
        const auto width = static_cast<unsigned>(config_.index_bits);
        if (8 % width == 0) {
            // Whole indices in every byte: taken a byte at a time.
            const unsigned mask = (1u << width) - 1;
            std::size_t x = 0;
            for (std::size_t i = 0; x < cols; ++i) {
                const unsigned byte = row_[i];
                for (unsigned shift = 8 - width;; shift -= width) {
                    copy_pixel(px, colours[(byte >> shift) & mask], pixel_bytes);
                    px += pixel_bytes;
                    if (++x == cols || shift == 0) break;
                }
            }
            return;
        }
        BitReader bits(row_.data());
        for (std::size_t x = 0; x < cols; ++x, px += pixel_bytes) {
            copy_pixel(px, colours[bits.read(config_.index_bits)], pixel_bytes);
        }
        return;
    }
    BitReader bits(row_.data());
    const auto [r, g, b] = config_.field_bits;
    for (std::size_t x = 0; x < cols; ++x, px += pixel_bytes)
        put_samples(px, {bits.read(r), bits.read(g), bits.read(b)}, wide);
}

// A palette colour's 3 or 6 bytes, copied one by one: far cheaper than a
// call for so few.
PIXEL_LOOP void RasterDecoder::copy_pixel(std::uint8_t* out, const std::array<std::uint8_t, 6>& colour,
                                          std::size_t bytes) {
    out[0] = colour[0];
    out[1] = colour[1];
    out[2] = colour[2];
    if (bytes == 3) return;
    out[3] = colour[3];
    out[4] = colour[4];
    out[5] = colour[5];
}

// A pixel's samples as they go out: a byte each, or two, high byte first.
PIXEL_LOOP void RasterDecoder::put_samples(std::uint8_t* out, const std::array<std::uint32_t, 3>& rgb, bool wide) {
    for (std::uint32_t v : rgb) {
        if (wide) *out++ = static_cast<std::uint8_t>(v >> 8);
        *out++ = static_cast<std::uint8_t>(v);
    }
}

// Decompresses one transfer into `row` (holding the seed row for delta
// rows); returns how many bytes the data describes.
std::size_t RasterDecoder::unpack(const Command& c, std::span<const std::uint8_t> data,
                                  std::vector<std::uint8_t>& row) const {
    std::size_t at = 0;  // position in the row
    auto put = [&](std::uint8_t b) {
        if (at >= row.size()) refuse(Message::row_too_long, c);
        row[at++] = b;
    };
    std::size_t i = 0;
    const std::size_t n = data.size();
    switch (compression_) {
        case 0:
            for (; i < n; ++i) put(data[i]);
            return n;
        case 1:
            if (n % 2 != 0) refuse(Message::run_length_odd, c);
            for (; i < n; i += 2) {
                for (int k = 0; k <= data[i]; ++k) put(data[i + 1]);
            }
            return at;
        case 2:
            while (i < n) {
                const auto k = static_cast<std::int8_t>(data[i++]);
                if (k == -128) continue;  // no operation
                if (k >= 0) {
                    if (n - i < static_cast<std::size_t>(k) + 1) refuse(Message::packbits_literal_past_end, c);
                    for (int j = 0; j <= k; ++j) put(data[i++]);
                } else {
                    if (i >= n) refuse(Message::packbits_repeat_past_end, c);
                    for (int j = 0; j < 1 - k; ++j) put(data[i]);
                    ++i;
                }
            }
            return at;
        default:
            // Delta row: a command byte (bytes to replace minus 1 in the top
            // three bits, offset in the low five; 31 means more offset bytes
            // follow, until one below 255), then the replacement bytes.
            while (i < n) {
                const std::uint8_t command = data[i++];
                const int count = (command >> 5) + 1;
                std::size_t offset = command & 31u;
                if (offset == 31) {
                    std::uint8_t more;
                    do {
                        if (i >= n) refuse(Message::delta_offset_past_end, c);
                        more = data[i++];
                        offset += more;
                    } while (more == 255);
                }
                at += offset;
                if (n - i < static_cast<std::size_t>(count)) refuse(Message::delta_bytes_past_end, c);
                for (int j = 0; j < count; ++j) put(data[i++]);
            }
            return at;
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
            entry->words({p, number_text(p), compression_}, out);
        } else {
            say(out, {"unknown parameter ", std::string_view(&p.letter, 1)});
        }
    }
}

std::vector<Page> find_pages(std::span<const std::uint8_t> job) {
    RasterDecoder check(job, RasterDecoder::Work::check);
    CommandReader reader(job);
    for (Command c; reader.next(c);) check.apply(c);
    check.finish();
    if (check.pages().empty()) base::fail(Message::no_raster_image);
    return check.pages();
}

void write_images(std::span<const std::uint8_t> job, std::span<const Page> pages, base::Output& out) {
    RasterDecoder writer(job, RasterDecoder::Work::write, &out, pages);
    CommandReader reader(job);
    for (Command c; reader.next(c);) writer.apply(c);
}

void write_images(std::span<const std::uint8_t> job, base::Output& out) { write_images(job, find_pages(job), out); }

void check_listing(std::span<const std::uint8_t> job) {
    RasterDecoder decoder(job, RasterDecoder::Work::list);
    CommandReader reader(job);
    for (Command c; reader.next(c);) decoder.apply(c);
}

void write_listing(std::span<const std::uint8_t> job, base::Output& out) {
    RasterDecoder decoder(job, RasterDecoder::Work::list);
    CommandReader reader(job);
    std::string line;
    for (Command c; reader.next(c);) {
        decoder.apply(c);
        line.clear();
        const std::string offset = std::to_string(c.offset);
        if (offset.size() < 8) line.append(8 - offset.size(), ' ');
        line += offset;
        line += "  ";
        const std::size_t start = line.size();
        c.append_readable(line);
        if (line.size() - start < 24) line.append(24 - (line.size() - start), ' ');
        line += "  ";
        decoder.describe(c, line);
        line += '\n';
        out.put(line);
    }
    line.clear();
    say(line,
        {"rows ", std::to_string(decoder.rows()), ", raster data ", std::to_string(decoder.bytes_before_compression()),
         " bytes before compression, ", std::to_string(decoder.bytes_after_compression()), " bytes after\n"});
    out.put(line);
}

void list_commands(std::span<const std::uint8_t> job, base::Output& out) {
    check_listing(job);
    write_listing(job, out);
}

}  // namespace decode
