/*
 * Parses a P1 to P6 header when the reader is built, then turns the raster into RGB rows on
 * request, taking bytes strictly forward from the input. Plain rasters go through a token scanner
 * that skips blanks and comments; raw ones are read a whole row at a time. Nothing here counts
 * rows, so the caller must ask for header().rows of them and no more. The scratch vectors bytes_,
 * narrow_ and wide_ keep their size from row to row. Malformed input ends in base::fail, which
 * does not return.
 */
#include "pixmap/ppm_reader.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/failure.hpp"
#include "pixmap/rgb_rows.hpp"

namespace pixmap {

namespace {

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_plain(Format f) { return f == Format::plain_bitmap || f == Format::plain_greymap || f == Format::plain_pixmap; }
bool is_bitmap(Format f) { return f == Format::plain_bitmap || f == Format::raw_bitmap; }

[[noreturn]] void truncated_raster() { base::fail(base::Message::truncated_raster); }
[[noreturn]] void sample_above_maxval() { base::fail(base::Message::sample_above_maxval); }

// Skips a comment: everything from '#' through the next line end. Returns the
// line end, or -1 when the input ends first.
int skip_comment(base::Input& in) {
    for (;;) {
        int c = in.get();
        if (c < 0 || c == '\n' || c == '\r') return c;
    }
}

}  // namespace

PpmReader::PpmReader(base::Input& input) : in_(input) {
    int p = in_.get();
    if (p < 0) base::fail(base::Message::empty_input);
    int digit = in_.get();
    if (p == 'P' && digit < 0) base::fail(base::Message::truncated_header);
    if (p != 'P' || digit < '1' || digit > '6') base::fail(base::Message::not_an_image);
    // In the order of the digits, so that '4' picks entry 3, raw_bitmap.
    static constexpr Format kFormats[] = {Format::plain_bitmap, Format::plain_greymap, Format::plain_pixmap,
                                          Format::raw_bitmap,   Format::raw_greymap,   Format::raw_pixmap};
    header_.format = kFormats[digit - '1'];

    // Both sides are stored as signed 32-bit numbers; this limit keeps the casts below from
    // turning negative.
    constexpr auto kMaxSide = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    header_.cols = static_cast<std::int32_t>(read_header_number("width", kMaxSide));
    header_.rows = static_cast<std::int32_t>(read_header_number("height", kMaxSide));
    // A bitmap header has no maxval field; asking for one would eat into the raster.
    header_.maxval = is_bitmap(header_.format) ? 1 : read_header_number("maxval", kMaxPpmMaxval);
    end_header();
}

// Skips whitespace and comments; returns the next byte without taking it.
int PpmReader::skip_blanks() {
    for (;;) {
        int c = in_.peek();
        if (c == '#') {
            if (skip_comment(in_) < 0) return -1;
        } else if (is_space(c)) {
            in_.get();
        } else {
            return c;
        }
    }
}

std::uint32_t PpmReader::read_header_number(const char* what, std::uint32_t limit) {
    const bool is_maxval = std::string_view(what) == "maxval";
    int c = skip_blanks();
    if (c < 0) base::fail(base::Message::truncated_header);
    if (!is_digit(c)) base::fail(base::Message::header_junk_where, {what});
    std::uint64_t value = 0;
    while (is_digit(c = in_.peek())) {
        in_.get();
        // Clamped to limit + 1, so a number of any length neither overflows nor falls back into
        // range: with limit 65535, 70000 becomes 65536 and stays there whatever digits follow.
        value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(c - '0'), std::uint64_t{limit} + 1);
    }
    // Digits up to the end of the input may be the start of a longer number.
    if (c < 0) base::fail(base::Message::truncated_header);
    if (value == 0) is_maxval ? base::fail(base::Message::maxval_zero) : base::fail(base::Message::header_zero, {what});
    if (value > limit) {
        is_maxval ? base::fail(base::Message::maxval_above_format)
                  : base::fail(base::Message::header_out_of_range, {what});
    }
    // The byte after the number was only peeked at. It stays in the input for skip_blanks() or
    // end_header() to take.
    if (!is_space(c) && c != '#') base::fail(base::Message::header_junk_after, {what});
    return static_cast<std::uint32_t>(value);
}

// A raw raster starts right after one whitespace byte, which may be the line
// end of a comment. Plain rasters are free-form, so nothing more is taken.
void PpmReader::end_header() {
    if (is_plain(header_.format)) return;
    // This is the byte that ended the last number, so it is whitespace or '#'. Taking a second
    // whitespace byte would be wrong, since a raw sample may have the value 10 or 32.
    int c = in_.get();
    if (c == '#') c = skip_comment(in_);
    if (c < 0) base::fail(base::Message::truncated_header);
}

void PpmReader::read_raw(std::uint8_t* dst, std::size_t n) {
    if (in_.read(dst, n) != n) truncated_raster();
}

void PpmReader::check_samples(const std::uint8_t* samples, std::size_t n) const {
    // At 255 no byte can be too large, so the scan is needed only below that.
    if (header_.maxval >= 255) return;
    std::uint8_t top = 0;
    for (std::size_t i = 0; i < n; ++i) top = std::max(top, samples[i]);
    if (top > header_.maxval) sample_above_maxval();
}

void PpmReader::read_row(std::uint8_t* rgb) {
    // A mistake of the caller, not of the image, hence an exception rather than base::fail.
    if (header_.maxval > 255) throw std::logic_error("samples of two bytes read as bytes");
    const auto cols = static_cast<std::size_t>(header_.cols);
    switch (header_.format) {
        case Format::raw_pixmap:
            read_raw(rgb, 3 * cols);
            check_samples(rgb, 3 * cols);
            return;
        case Format::raw_greymap:
            bytes_.resize(cols);
            read_raw(bytes_.data(), cols);
            check_samples(bytes_.data(), cols);
            expand_grey(bytes_.data(), cols, rgb);
            return;
        case Format::raw_bitmap:
            // Each row is padded to whole bytes: 10 pixels take 2 bytes, and the 6 bits left over
            // are ignored.
            bytes_.resize((cols + 7) / 8);
            read_raw(bytes_.data(), bytes_.size());
            for (std::size_t x = 0; x < cols; ++x) {
                // The leftmost pixel is the highest bit, and the XOR makes black 0 and white 1: a
                // byte 0xA0 starts with the pixels 0, 1, 0, 1.
                auto white = static_cast<std::uint8_t>(((bytes_[x / 8] >> (7 - x % 8)) & 1) ^ 1);
                rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = white;
            }
            return;
        // The plain formats. Each sample has been checked against maxval, here at most 255, so
        // narrowing loses nothing.
        default:
            wide_.resize(3 * cols);
            read_plain_row(wide_.data());
            for (std::size_t i = 0; i < 3 * cols; ++i) rgb[i] = static_cast<std::uint8_t>(wide_[i]);
            return;
    }
}

void PpmReader::read_row(std::uint16_t* rgb) {
    const auto cols = static_cast<std::size_t>(header_.cols);
    if (is_plain(header_.format)) {
        read_plain_row(rgb);
        return;
    }
    // Covers raw bitmaps too, whose maxval is 1, so only greymaps and pixmaps of two-byte samples
    // go on past this branch.
    if (header_.maxval <= 255) {
        narrow_.resize(3 * cols);
        read_row(narrow_.data());
        std::copy(narrow_.begin(), narrow_.end(), rgb);
        return;
    }
    const std::size_t samples = header_.format == Format::raw_pixmap ? 3 * cols : cols;
    bytes_.resize(2 * samples);
    read_raw(bytes_.data(), bytes_.size());
    for (std::size_t i = 0; i < samples; ++i) {
        // High byte first: the bytes 1 and 2 give 258.
        auto v = static_cast<std::uint16_t>(bytes_[2 * i] << 8 | bytes_[2 * i + 1]);
        if (v > header_.maxval) sample_above_maxval();
        // True only for a greymap: cols is at least 1, so a pixmap's 3 * cols always differs from
        // it.
        if (samples == cols) {
            rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = v;
        } else {
            rgb[i] = v;
        }
    }
}

void PpmReader::read_plain_row(std::uint16_t* rgb) {
    const auto cols = static_cast<std::size_t>(header_.cols);
    for (std::size_t x = 0; x < cols; ++x) {
        std::uint16_t* px = rgb + 3 * x;
        if (header_.format == Format::plain_pixmap) {
            px[0] = static_cast<std::uint16_t>(read_plain_sample());
            px[1] = static_cast<std::uint16_t>(read_plain_sample());
            px[2] = static_cast<std::uint16_t>(read_plain_sample());
        } else {
            std::uint16_t v = header_.format == Format::plain_greymap ? static_cast<std::uint16_t>(read_plain_sample())
                                                                      : read_plain_bit();
            px[0] = px[1] = px[2] = v;
        }
    }
}

std::uint32_t PpmReader::read_plain_sample() {
    int c = skip_blanks();
    if (c < 0) truncated_raster();
    if (!is_digit(c)) base::fail(base::Message::raster_junk_sample);
    std::uint32_t value = 0;
    while (is_digit(c = in_.peek())) {
        in_.get();
        // Stops at 65536, which is above every maxval, so long numbers cannot wrap round to a
        // valid sample.
        value = std::min<std::uint32_t>(value * 10 + static_cast<unsigned>(c - '0'), kMaxPpmMaxval + 1);
    }
    // Unlike a header number, a sample may be ended by the end of the input, as the last one of a
    // file often is.
    if (value > header_.maxval) sample_above_maxval();
    return value;
}

// Plain bitmap pixels are single digits, with or without space between them.
std::uint16_t PpmReader::read_plain_bit() {
    int c = skip_blanks();
    if (c < 0) truncated_raster();
    if (c != '0' && c != '1') base::fail(base::Message::raster_junk_bit);
    // Takes one digit only, so that "0110" is read as four pixels.
    in_.get();
    return c == '0' ? 1 : 0;
}

// The first byte that is not white space is left in the input, as the next PpmReader expects to
// read its 'P' itself.
bool skip_to_next_image(base::Input& input) {
    for (;;) {
        const int c = input.peek();
        if (c < 0) return false;
        if (!is_space(c)) return true;
        input.get();
    }
}

}  // namespace pixmap
