#include "pcl/pcl_header.hpp"

#include <cstdio>

namespace pcl {

namespace {

// Starts an escape sequence: the escape byte, then the parameterised and
// group characters ("*r", "&a").
void start(pixmap::Output& out, std::string_view family) {
    out.put("\033");
    out.put(family);
}

// One parameter: a decimal value and its letter (lower case inside a
// combined sequence, upper case to close it).
void parameter(pixmap::Output& out, long value, std::string_view letter) {
    out.put_decimal(value);
    out.put(letter);
}

// Raster settings, one combined "ESC*t...J" sequence: destination size, or
// else the 180 dpi resolution; then gamma, dark image, render algorithm.
void write_raster_settings(pixmap::Output& out, const JobHeader& h) {
    start(out, "*t");
    if (h.xsize != 0) parameter(out, h.xsize, "h");
    if (h.ysize != 0) parameter(out, h.ysize, "v");
    if (h.xsize == 0 && h.ysize == 0) out.put("180r");
    if (h.gamma != 0) {
        // A finite double prints in at most 309 integer digits.
        char text[400];
        int n = std::snprintf(text, sizeof text, "%.3fi", h.gamma);
        out.put_bytes(text, static_cast<std::size_t>(n));
    }
    if (h.dark != 0) parameter(out, h.dark, "k");
    parameter(out, h.render_algorithm, "J");
}

void put_u16(pixmap::Output& out, std::uint32_t v) {
    out.put_byte(static_cast<std::uint8_t>(v >> 8));
    out.put_byte(static_cast<std::uint8_t>(v));
}

// Configure Image Data, long form: colour space, pixel encoding, bits per
// index or per field, then white and black references for red, green, blue.
void write_configuration(pixmap::Output& out, const JobHeader& h, const RasterPlan& plan) {
    start(out, "*v");
    out.put("18W");
    out.put_byte(0);                              // device RGB
    out.put_byte(plan.uses_palette() ? 1 : 3);    // indexed / direct by pixel
    out.put_byte(static_cast<std::uint8_t>(plan.index_bits));
    out.put_byte(static_cast<std::uint8_t>(plan.red_bits));
    out.put_byte(static_cast<std::uint8_t>(plan.green_bits));
    out.put_byte(static_cast<std::uint8_t>(plan.blue_bits));
    for (int i = 0; i < 3; ++i) put_u16(out, h.maxval);
    for (int i = 0; i < 3; ++i) put_u16(out, 0);
}

// One combined "ESC*v...I" sequence: per entry its non-zero components
// (a red, b green, c blue; the printer takes zero for the others) and then
// its index.
void write_palette(pixmap::Output& out, std::span<const pixmap::Rgb> palette) {
    start(out, "*v");
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const pixmap::Rgb c = palette[i];
        if (pixmap::red_of(c) != 0) parameter(out, pixmap::red_of(c), "a");
        if (pixmap::green_of(c) != 0) parameter(out, pixmap::green_of(c), "b");
        if (pixmap::blue_of(c) != 0) parameter(out, pixmap::blue_of(c), "c");
        parameter(out, static_cast<long>(i), i + 1 == palette.size() ? "I" : "i");
    }
}

}  // namespace

void write_header(pixmap::Output& out, const JobHeader& h, const RasterPlan& plan,
                  std::span<const pixmap::Rgb> palette) {
    start(out, "*r");
    parameter(out, h.cols, "s");
    parameter(out, h.rows, "T");
    if (h.xshift != 0 || h.yshift != 0) {
        // Relative moves in decipoints, each always with its sign.
        start(out, "&a");
        out.put_signed(h.xshift);
        out.put("h");
        out.put_signed(h.yshift);
        out.put("V");
    }
    if (h.presentation != 0) {
        start(out, "*o");
        parameter(out, h.presentation, "Q");
    }
    write_raster_settings(out, h);
    write_configuration(out, h, plan);
    if (plan.uses_palette() && !palette.empty()) write_palette(out, palette);
}

void write_start_raster(pixmap::Output& out, const JobHeader& h) {
    start(out, "*r");
    out.put(h.xsize != 0 || h.ysize != 0 ? "3A" : "1A");  // 3: scaled to the destination size
}

void write_end_raster(pixmap::Output& out) {
    start(out, "*r");
    out.put("C");
}

}  // namespace pcl
