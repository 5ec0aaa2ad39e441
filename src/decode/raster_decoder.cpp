#include "decode/raster_decoder.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "decode/decompress.hpp"
#include "decode/pixels.hpp"
#include "decode/raster_machine.hpp"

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

}  // namespace

void RasterDecoder::apply(const Command& c) {
    if (in_raster_ && !keeps_raster(c)) leave_raster(true, c);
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
void RasterDecoder::start_raster(const Command&, const Parameter&) { start_block(); }

void RasterDecoder::start_block() {
    if (in_raster_) return;
    in_raster_ = true;
    block_rows_ = 0;
}

// ESC*rC resets the compression method; the older ESC*rB keeps it.
void RasterDecoder::end_raster(const Command& c, const Parameter& p) {
    if (in_raster_) leave_raster(p.key() == 'c', c);
}

// A block that ends before its source raster height has the rest of its
// height filled with rows of zeros, as a printer fills it.
void RasterDecoder::leave_raster(bool reset_compression, const Command& c) {
    if (block_rows_ > 0 && source_height_ != 0 && block_rows_ < static_cast<std::size_t>(source_height_)) {
        const std::size_t missing = static_cast<std::size_t>(source_height_) - block_rows_;
        for (std::size_t i = 0; i < missing; ++i) zero_row(c);
        totals_.rows -= missing;
        totals_.rows_filled += missing;
        sink_.rows_filled(image(), missing);
    }
    in_raster_ = false;
    if (reset_compression) compression_ = 0;
    if (block_rows_ > 0) sink_.end_image(image(), block_rows_);
}

void RasterDecoder::zero_row(const Command& c) {
    begin_row(c);
    std::fill(row_.begin(), row_.begin() + static_cast<std::ptrdiff_t>(row_length_), 0);
    row_length_ = 0;
    finish_row();
}

void RasterDecoder::begin_row(const Command& c) {
    if (!configured_) refuse(Message::data_before_configuration, c);
    if (source_width_ == 0) refuse(Message::data_before_width, c);
    if (!in_raster_) start_block();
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
    begin_row(c);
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
    for (std::int32_t i = 0; i < n; ++i) zero_row(c);
}

RasterTotals decode_raster(std::span<const std::uint8_t> job, RasterSink& sink, JobProgress* progress) {
    // How often progress is told: the bytes of a command are its own, and
    // those before it are never looked at again.
    constexpr std::size_t kProgressStep = std::size_t{8} << 20;
    RasterDecoder decoder(job, sink);
    CommandReader reader(job);
    std::size_t told = 0;
    for (Command c; reader.next(c);) {
        if (progress != nullptr && c.offset - told >= kProgressStep) {
            progress->passed(c.offset);
            told = c.offset;
        }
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
