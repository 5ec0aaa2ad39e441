// Writes the bundled sample image, examples/sample.ppm: a raw PPM of 240 x 160
// pixels with a sky, a sun, hills and a striped border, drawn from 13 colours
// so that it prints as a 4-bit palette image with long runs to compress.
//
//   make_sample > examples/sample.ppm
#include <cstdio>

namespace {

struct Colour {
    unsigned char r, g, b;
};

Colour pixel_at(int x, int y) {
    constexpr int kWidth = 240, kHeight = 160;
    if (x < 4 || y < 4 || x >= kWidth - 4 || y >= kHeight - 4) {
        return ((x + y) / 8) % 2 ? Colour{200, 30, 40} : Colour{250, 250, 250};
    }
    const int dx = x - 170, dy = y - 45;
    if (dx * dx + dy * dy < 22 * 22) return {255, 210, 40};
    // Two hills, the nearer one darker.
    const int near_hill = 120 - (x - 60) * (x - 60) / 90;
    const int far_hill = 100 - (x - 180) * (x - 180) / 150;
    if (y > near_hill) return {30, static_cast<unsigned char>(110 + (y % 16 < 8 ? 0 : 20)), 40};
    if (y > far_hill) return {70, 150, 60};
    // Sky in bands from deep blue to pale blue.
    const int band = y / 12;
    return {static_cast<unsigned char>(40 + 12 * band), static_cast<unsigned char>(90 + 10 * band), 230};
}

}  // namespace

int main() {
    constexpr int kWidth = 240, kHeight = 160;
    std::printf("P6\n# pclraster sample: sky, sun and hills\n%d %d\n255\n", kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Colour c = pixel_at(x, y);
            std::putchar(c.r);
            std::putchar(c.g);
            std::putchar(c.b);
        }
    }
    return 0;
}
