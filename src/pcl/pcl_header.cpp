#include "pcl/pcl_header.hpp"

#include <cstdio>

namespace pcl {

namespace {

constexpr std::string_view kEsc = "\033";

// Raster settings, one combined "ESC*t...J" sequence: destination size, or
// else the 180 dpi resolution; then gamma, dark image, render algorithm.
void write_raster_settings(pixmap::Output& out, const JobHeader& h) {
    out.put(kEsc);
    out.put("*t");
    if (h.xsize != 0) {
        out.put_decimal(h.xsize);
        out.put("h");
        if (h.ysize != 0) {
            out.put_decimal(h.ysize);
            out.put("v");
        }
    } else if (h.ysize != 0) {
        out.put_decimal(h.ysize);
        out.put("v");
    } else {
        out.put("180r");
    }
    if (h.gamma != 0) {
        // A finite double prints in at most 309 integer digits.
        char text[400];
        int n = std::snprintf(text, sizeof text, "%.3fi", h.gamma);
        out.put_bytes(text, static_cast<std::size_t>(n));
    }
    if (h.dark != 0) {
        out.put_decimal(h.dark);
        out.put("k");
    }
    out.put_decimal(h.render_algorithm);
    out.put("J");
}

void put_u16(pixmap::Output& out, std::uint32_t v) {
    out.put_byte(static_cast<std::uint8_t>(v >> 8));
    out.put_byte(static_cast<std::uint8_t>(v));
}

// Configure Image Data, long form: colour space, pixel encoding, bits per
// index or per field, then white and black references for red, green, blue.
void write_configuration(pixmap::Output& out, const JobHeader& h, const RasterPlan& plan) {
    out.put(kEsc);
    out.put("*v18W");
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
// (a red, b green, c blue) and then its index.
void write_palette(pixmap::Output& out, std::span<const pixmap::Rgb> palette) {
    out.put(kEsc);
    out.put("*v");
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const pixmap::Rgb c = palette[i];
        if (pixmap::red_of(c) != 0) {
            out.put_decimal(pixmap::red_of(c));
            out.put("a");
        }
        if (pixmap::green_of(c) != 0) {
            out.put_decimal(pixmap::green_of(c));
            out.put("b");
        }
        if (pixmap::blue_of(c) != 0) {
            out.put_decimal(pixmap::blue_of(c));
            out.put("c");
        }
        out.put_decimal(static_cast<long>(i));
        out.put(i + 1 == palette.size() ? "I" : "i");
    }
}

}  // namespace

void write_header(pixmap::Output& out, const JobHeader& h, const RasterPlan& plan,
                  std::span<const pixmap::Rgb> palette) {
    out.put(kEsc);
    out.put("*r");
    out.put_decimal(h.cols);
    out.put("s");
    out.put_decimal(h.rows);
    out.put("T");
    if (h.xshift != 0 || h.yshift != 0) {
        out.put(kEsc);
        out.put("&a");
        out.put_signed(h.xshift);
        out.put("h");
        out.put_signed(h.yshift);
        out.put("V");
    }
    if (h.presentation != 0) {
        out.put(kEsc);
        out.put("*o");
        out.put_decimal(h.presentation);
        out.put("Q");
    }
    write_raster_settings(out, h);
    write_configuration(out, h, plan);
    if (plan.uses_palette() && !palette.empty()) write_palette(out, palette);
}

void write_start_raster(pixmap::Output& out, const JobHeader& h) {
    out.put(kEsc);
    out.put(h.xsize != 0 || h.ysize != 0 ? "*r3A" : "*r1A");
}

void write_end_raster(pixmap::Output& out) {
    out.put(kEsc);
    out.put("*rC");
}

}  // namespace pcl
