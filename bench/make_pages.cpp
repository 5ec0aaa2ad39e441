// Letter pages of photographs, text and lines, as PostScript for
// Ghostscript, for the mixed pages' measurements (bench/mixed_pages.sh):
//   make_pages KIND FILE.ps
// writes the page and prints its regions, in pixels of the sheet at 600
// dpi, one a line: "photo L,T,R,B" and "text L,T,R,B" (the photograph's
// inside, kept clear of its edges; the text's lines), and where the page
// has one, "edge L,T,R,B" (a band across a photograph's edges).
//   KIND: photo-60 photo-40 hairlines-gradient caption-400 caption-600 web-68
//         odd-edges (a photograph whose edges fall on odd pixels)
//         text-over-photo (white and coloured text laid over a photograph)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::FILE* out = nullptr;

// Points from the sheet's top-left corner to 600-dpi pixels.
int px(double pt) { return static_cast<int>(std::lround(pt * 600 / 72)); }

void region(const char* what, double left, double top, double right, double bottom) {
    std::printf("%s %d,%d,%d,%d\n", what, px(left), px(top), px(right), px(bottom));
}

// A photograph-like picture: smooth gradients, a disc with a soft edge,
// fine texture; `cols` x `rows` pixels over `w` x `h` points, its top-left
// corner at (`x`, `y`) points from the sheet's top-left.
void photo(double x, double y, double w, double h, int cols, int rows) {
    std::fprintf(out, "gsave %.3f %.3f translate %.3f %.3f scale\n", x, 792 - y - h, w, h);
    std::fprintf(out, "%d %d 8 [%d 0 0 -%d 0 %d] currentfile false 3 colorimage\n", cols, rows, cols, rows, rows);
    std::uint32_t seed = 12345;
    std::vector<std::uint8_t> line(3 * static_cast<std::size_t>(cols));
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < cols; ++i) {
            const double u = static_cast<double>(i) / cols, v = static_cast<double>(j) / rows;
            const double d = std::hypot(u - 0.62, v - 0.4);
            const double disc = 1 / (1 + std::exp((d - 0.22) * 60));
            seed = seed * 1664525 + 1013904223;
            const double grain = static_cast<double>(seed >> 24) / 255.0 - 0.5;
            const double r = 0.25 + 0.5 * u + 0.35 * disc + 0.04 * grain;
            const double g = 0.3 + 0.4 * v + 0.1 * std::sin(9 * u + 4 * v) - 0.2 * disc + 0.04 * grain;
            const double b = 0.7 - 0.45 * v + 0.15 * std::cos(7 * v) - 0.3 * disc + 0.04 * grain;
            const double c[3] = {r, g, b};
            for (int k = 0; k < 3; ++k) {
                line[3 * static_cast<std::size_t>(i) + static_cast<std::size_t>(k)] =
                    static_cast<std::uint8_t>(std::lround(255 * std::fmin(1, std::fmax(0, c[k]))));
            }
        }
        std::fwrite(line.data(), 1, line.size(), out);
    }
    std::fputs("\ngrestore\n", out);
}

// Lines of text of `size` points from (`x`, `y`) points down, in the
// colour `rgb` sets (PostScript's "r g b").
void text(double x, double y, double size, int lines, const char* rgb = "0 0 0") {
    std::fprintf(out, "%s setrgbcolor /Helvetica findfont %.1f scalefont setfont\n", rgb, size);
    for (int i = 0; i < lines; ++i) {
        std::fprintf(out,
                     "%.2f %.2f moveto (Line %d: the quick brown fox jumps over the lazy dog, 0123456789 ij.) show\n",
                     x, 792 - y - size * (1.25 * i + 1), i + 1);
    }
    std::fputs("0 setgray\n", out);
}

void hairlines(double x, double y, double w, int count) {
    for (int i = 0; i < count; ++i) {
        std::fprintf(out, "%s 0.25 setlinewidth %.2f %.2f moveto %.2f 0 rlineto stroke\n",
                     i % 2 == 0 ? "0 setgray" : "1 0 0 setrgbcolor", x, 792 - y - 3.1 * i, w);
    }
    std::fputs("0 setgray\n", out);
}

void gradient(double x, double y, double w, double h) {
    std::fprintf(out,
                 "gsave %.2f %.2f %.2f %.2f rectclip << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [%.2f 0 %.2f 0] "
                 "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.92 0.8] /C1 [0.2 0.45 0.9] /N 1 >> >> shfill "
                 "grestore\n",
                 x, 792 - y - h, w, h, x, x + w);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fputs("usage: make_pages KIND FILE.ps\n", stderr);
        return 2;
    }
    const std::string kind = argv[1];
    out = std::fopen(argv[2], "wb");
    if (out == nullptr) return 1;
    std::fputs("%!PS-Adobe-3.0\n<< /PageSize [612 792] >> setpagedevice\n", out);
    // A photograph of w x h points at `ppi`, its text below it.
    const auto photo_and_text = [&](double w, double h, int ppi, double x, double y) {
        photo(x, y, w, h, static_cast<int>(w * ppi / 72), static_cast<int>(h * ppi / 72));
        region("photo", x + 6, y + 6, x + w - 6, y + h - 6);
    };
    if (kind == "photo-60") {
        photo_and_text(540, 540, 400, 36, 36);
        text(36, 590, 8, 8);
        text(36, 680, 6, 8);
        hairlines(36, 750, 540, 6);
        region("text", 36, 590, 576, 740);
    } else if (kind == "photo-40") {
        photo_and_text(432, 450, 300, 36, 36);
        text(36, 500, 8, 12);
        text(36, 640, 6, 12);
        hairlines(36, 760, 540, 6);
        region("text", 36, 500, 576, 745);
    } else if (kind == "hairlines-gradient") {
        gradient(36, 72, 540, 300);
        hairlines(36, 100, 540, 60);
        hairlines(36, 420, 540, 30);
        text(36, 540, 8, 10);
        region("text", 36, 540, 576, 660);
    } else if (kind == "caption-400" || kind == "caption-600") {
        photo_and_text(540, 630, kind == "caption-400" ? 400 : 600, 36, 36);
        text(36, 680, 8, 3);
        text(36, 720, 6, 3);
        region("text", 36, 680, 576, 750);
    } else if (kind == "web-68") {
        photo_and_text(360, 288, 68, 36, 36);
        text(36, 360, 8, 20);
        region("text", 36, 360, 576, 560);
    } else if (kind == "odd-edges") {
        // 0.12 point is one pixel at 600 dpi: every edge on an odd pixel.
        const double x = 36.12, y = 36.12, w = 432.12, h = 360.12;
        photo_and_text(w, h, 300, x, y);
        region("edge", x + w - 6, y + 6, x + w + 6, y + h + 6);
        text(36, 430, 8, 12);
        region("text", 36, 430, 576, 560);
    } else if (kind == "text-over-photo") {
        photo(36, 36, 540, 540, 2250, 2250);
        region("photo", 42, 300, 570, 570);
        text(48, 60, 10, 8, "1 1 1");
        text(48, 170, 10, 8, "1 0.85 0.1");
        region("text", 48, 60, 570, 270);
    } else {
        std::fprintf(stderr, "make_pages: no kind '%s'\n", kind.c_str());
        return 2;
    }
    std::fputs("showpage\n", out);
    return std::fclose(out) == 0 ? 0 : 1;
}
