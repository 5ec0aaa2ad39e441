// The job, command by command. ESC is the escape byte (27); in a combined
// sequence every parameter but the last ends in a lower-case letter and the
// last in the upper-case letter that closes it. Numbers are decimal text.
//
//   ESC&l<d>S ESC&l<t>H ESC&l<m>M [ESC&f<w>I ESC&f<l>J] ESC&l<code>A ESC&l0O
//                              a placed page only (the drivers' pages for
//                              PCL 5c printers), and only when its sheet
//                              differs from the page before: duplex, tray,
//                              media type (each where set), paper (a custom
//                              sheet, code 101, after its width and length
//                              in decipoints), portrait
//   ESC&l<n>X                  copies the printer prints of each page, after
//                              the job's reset (uncollated copies on one
//                              side of the sheet, where the printer makes
//                              them); 1 again where a page turns two-sided
//   ESC&a1G                    a copy that must start on the front of a
//                              sheet printed on both sides (duplex page side
//                              selection: front)
//   ESC&l0E ESC*p<x>x<y>Y      a placed page: top margin 0, the cursor at
//                              the raster's top-left corner in 1/300 inch
//
//   ESC*r<cols>s<rows>T        source raster width and height, in pixels
//   ESC&a<+x>h<+y>V            cursor move in decipoints, each with its sign;
//                              only when a shift is set
//   ESC*o<q>Q                  print quality, only when asked: 1 presentation,
//                              -1 draft (PCL 5c printers)
//   ESC*t ... J                raster settings, one sequence:
//       <xsize>h <ysize>v      destination size in decipoints, each when set,
//       or 180r                else the raster resolution in dots per inch
//                              (180, or the image's under -resolution or
//                              from the CUPS page header);
//       <gamma>i               gamma with three decimals, when set;
//       1k                     dark image, when set;
//       <algorithm>J           render algorithm, always: 0, 3, 4 or 7
//   ESC*v18W <18 bytes>        Configure Image Data, long form (below)
//   ESC*v <r>a<g>b<b>c<i>i ... <n-1>I
//                              the palette, for a palette image only: per
//                              entry its non-zero components, then its index
//   ESC*r1A or ESC*r3A         start raster graphics; 3 scales the raster to
//                              the destination size when one is set
//   ESC*b[2m|0m]<n>W <n bytes> one transfer per row (row_encoder.hpp); "2m"
//                              or "0m" only when the compression method changes
//                              (PCL 5c printers also "3m", delta row, and
//                              ESC*b<n>Y for a run of blank rows)
//   ESC*rC                     end raster graphics
//
// The job for PCL 5c printers wraps that job:
//
//   ESC%-12345X                Universal Exit Language: the job starts
//   @PJL SET RESOLUTION=<dpi>  a driver's job only, each line ending in CR
//   @PJL SET ECONOMODE=ON|OFF  LF: the resolution its pages are sent at
//                              (where the printer takes it), and toner
//                              saving (on in draft), as HP's drivers say
//   @PJL ENTER LANGUAGE=PCL    then CR LF: the rest is PCL
//   ESCE                       printer reset
//   ... the job as above, with every sample scaled to 0-255 (white
//   references 255, direct colour 8 bits a primary), palettes as narrow as
//   their largest index (2 colours in 1 bit, 256 in 8) and, when no size is
//   given, the image's size at its resolution as the destination size, or
//   the resolution itself where the printer takes it (75, 100, 150, 200,
//   300 or 600 dpi)
//   <FF>                       form feed (byte 12): the page is printed
//   ... the same for every further page of a stream of images
//   ESCE                       printer reset
//   ESC%-12345X                Universal Exit Language: the job ends
//
// PCL 5c printers read only the short form of Configure Image Data and take
// palette values on a 0-255 scale, drop direct colour of fewer than 8 bits a
// primary, and take 180 dpi as 200; the profile avoids each.
//
// Configure Image Data, 18 bytes:
//
//   offset  value
//   0       0: colour space device RGB
//   1       1: indexed by pixel (palette), 3: direct by pixel
//   2       bits per index: 1, 2, 4 or 8; 0 for direct colour
//   3 4 5   bits of red, green and blue in direct colour; 0 for a palette
//   6 7     white reference of red: maxval, 16 bits, high byte first
//   8 9     white reference of green: the same
//   10 11   white reference of blue: the same
//   12-17   black references of red, green and blue: 16-bit zeros
#include "pcl/job_commands.hpp"

#include <cstdio>
#include <string>
#include <string_view>

namespace pcl {

namespace {

// Starts an escape sequence: the escape byte, then the parameterised and
// group characters ("*r", "&a").
void start(base::Output& out, std::string_view family) {
    out.put("\033");
    out.put(family);
}

// One parameter: a decimal value and its letter (lower case inside a
// combined sequence, upper case to close it).
void parameter(base::Output& out, long value, std::string_view letter) {
    out.put_decimal(value);
    out.put(letter);
}

void write_raster_settings(base::Output& out, const PageSettings& s) {
    start(out, "*t");
    if (s.xsize != 0) parameter(out, s.xsize, "h");
    if (s.ysize != 0) parameter(out, s.ysize, "v");
    if (s.xsize == 0 && s.ysize == 0) parameter(out, s.resolution, "r");
    if (s.gamma != 0) {
        // A finite double prints in at most 309 integer digits.
        char text[400];
        int n = std::snprintf(text, sizeof text, "%.3fi", s.gamma);
        out.put_bytes(text, static_cast<std::size_t>(n));
    }
    if (s.dark != 0) parameter(out, s.dark, "k");
    parameter(out, s.render_algorithm, "J");
}

void put_u16(base::Output& out, std::uint32_t v) {
    out.put_byte(static_cast<std::uint8_t>(v >> 8));
    out.put_byte(static_cast<std::uint8_t>(v));
}

void write_configuration(base::Output& out, const RasterPlan& plan) {
    start(out, "*v");
    out.put("18W");
    out.put_byte(0);
    out.put_byte(plan.uses_palette() ? 1 : 3);
    out.put_byte(static_cast<std::uint8_t>(plan.index_bits));
    out.put_byte(static_cast<std::uint8_t>(plan.red_bits));
    out.put_byte(static_cast<std::uint8_t>(plan.green_bits));
    out.put_byte(static_cast<std::uint8_t>(plan.blue_bits));
    for (int i = 0; i < 3; ++i) put_u16(out, plan.maxval);
    for (int i = 0; i < 3; ++i) put_u16(out, 0);
}

// A component left out is zero: the registers reset after each entry.
void write_palette(base::Output& out, std::span<const pixmap::Rgb> palette) {
    start(out, "*v");
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const pixmap::Rgb c = palette[i];
        if (pixmap::red_of(c) != 0) parameter(out, pixmap::red_of(c), "a");
        if (pixmap::green_of(c) != 0) parameter(out, pixmap::green_of(c), "b");
        if (pixmap::blue_of(c) != 0) parameter(out, pixmap::blue_of(c), "c");
        parameter(out, static_cast<long>(i), i + 1 == palette.size() ? "I" : "i");
    }
}

void write_placement(base::Output& out, const Placement& p) {
    start(out, "&l");
    out.put("0E");
    start(out, "*p");
    parameter(out, p.x, "x");
    parameter(out, p.y, "Y");
}

}  // namespace

void write_header(base::Output& out, const PageSettings& settings, const RasterPlan& plan,
                  std::span<const pixmap::Rgb> palette) {
    if (settings.placement) write_placement(out, *settings.placement);
    start(out, "*r");
    parameter(out, plan.cols, "s");
    parameter(out, plan.rows, "T");
    if (settings.xshift != 0 || settings.yshift != 0) {
        start(out, "&a");
        out.put_signed(settings.xshift);
        out.put("h");
        out.put_signed(settings.yshift);
        out.put("V");
    }
    if (settings.print_quality != 0) {
        start(out, "*o");
        parameter(out, settings.print_quality, "Q");
    }
    write_raster_settings(out, settings);
    write_configuration(out, plan);
    if (plan.uses_palette() && !palette.empty()) write_palette(out, palette);
}

void write_sheet(base::Output& out, const PaperSize& sheet, const PaperHandling& handling) {
    const auto setting = [&](std::string_view family, long value, std::string_view letter) {
        if (value < 0) return;
        start(out, family);
        parameter(out, value, letter);
    };
    setting("&l", handling.duplex, "S");
    setting("&l", handling.tray, "H");
    setting("&l", handling.media_type, "M");
    if (sheet.paper_code == kCustomPaper) {
        setting("&f", sheet.width_dp, "I");
        setting("&f", sheet.length_dp, "J");
    }
    if (sheet.paper_code != 0) setting("&l", sheet.paper_code, "A");
    setting("&l", 0, "O");
}

void write_copies(base::Output& out, int copies) {
    start(out, "&l");
    parameter(out, copies, "X");
}

void write_front_side(base::Output& out) {
    start(out, "&a");
    out.put("1G");
}

void write_profile_start(base::Output& out, const PageSettings& first_page) {
    out.put("\033%-12345X");
    if (first_page.printer_resolution > 0) {
        out.put("@PJL SET RESOLUTION=");
        out.put_decimal(first_page.printer_resolution);
        out.put("\r\n");
    }
    if (first_page.economy_mode)
        out.put(*first_page.economy_mode ? "@PJL SET ECONOMODE=ON\r\n" : "@PJL SET ECONOMODE=OFF\r\n");
    out.put("@PJL ENTER LANGUAGE=PCL\r\n\033E");
}

void write_form_feed(base::Output& out) { out.put("\f"); }

void write_profile_end(base::Output& out) { out.put("\033E\033%-12345X"); }

std::vector<std::uint8_t> panel_message(const char* message) {
    std::string text;
    for (const char* p = message; p != nullptr && *p != '\0' && text.size() < 80; ++p) {
        if (*p >= ' ' && *p <= '~' && *p != '"') text += *p;
    }
    const std::string pjl = "\033%-12345X@PJL\r\n@PJL RDYMSG DISPLAY=\"" + text + "\"\r\n\033%-12345X";
    return {pjl.begin(), pjl.end()};
}

void write_cut_job_end(base::Output& out, const PrinterProfile& printer) {
    if (printer.wraps_job) {
        write_profile_end(out);
    } else {
        out.put("\033E");
    }
}

void write_start_raster(base::Output& out, const PageSettings& settings) {
    start(out, "*r");
    out.put(settings.xsize != 0 || settings.ysize != 0 ? "3A" : "1A");
}

void write_end_raster(base::Output& out) {
    start(out, "*r");
    out.put("C");
}

void write_transfer(base::Output& out, int method, const std::uint8_t* bytes, std::size_t n) {
    start(out, "*b");
    if (method >= 0) parameter(out, method, "m");
    parameter(out, static_cast<long>(n), "W");
    out.put_bytes(bytes, n);
}

void write_y_offset(base::Output& out, long rows) {
    start(out, "*b");
    parameter(out, rows, "Y");
}

}  // namespace pcl
