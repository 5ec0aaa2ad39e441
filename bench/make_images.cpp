// Writes the standard benchmark images as raw PPM to standard output:
//
//   make_images KIND COLS ROWS > image.ppm
//
// KIND is one of
//   banded-palette  200 colours in diagonal bands; rows repeat in groups of 8
//   noisy-palette   250 colours at random; little to compress
//   noisy-direct    1000 colours at random, maxval 255 (8-8-8 fields)
//   low-depth       maxval 7, 512 colours in gradients (10-3-3 fields)
//   photo           smooth gradients with sensor-like noise: a photograph's
//                   hundreds of thousands of colours (only -pcl5c takes it)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Rgb {
    unsigned char r, g, b;
};

// A small fast generator, so that the images are the same on every run.
struct Random {
    std::uint64_t state;
    std::uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
};

std::vector<Rgb> random_palette(std::size_t n, Random& rng) {
    std::vector<Rgb> palette;
    while (palette.size() < n) {
        const std::uint32_t v = rng.next();
        const Rgb c{static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                    static_cast<unsigned char>(v >> 16)};
        bool seen = false;
        for (const Rgb& p : palette) seen = seen || (p.r == c.r && p.g == c.g && p.b == c.b);
        if (!seen) palette.push_back(c);
    }
    return palette;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: make_images banded-palette|noisy-palette|noisy-direct|low-depth|photo COLS ROWS\n");
        return 2;
    }
    const char* kind = argv[1];
    const int cols = std::atoi(argv[2]);
    const int rows = std::atoi(argv[3]);
    Random rng{12345};
    const bool low_depth = std::strcmp(kind, "low-depth") == 0;
    const bool photo = std::strcmp(kind, "photo") == 0;
    std::vector<Rgb> palette;
    if (std::strcmp(kind, "banded-palette") == 0) {
        palette = random_palette(200, rng);
    } else if (std::strcmp(kind, "noisy-palette") == 0) {
        palette = random_palette(250, rng);
    } else if (std::strcmp(kind, "noisy-direct") == 0) {
        palette = random_palette(1000, rng);
    } else if (!low_depth && !photo) {
        std::fprintf(stderr, "make_images: unknown kind %s\n", kind);
        return 2;
    }
    std::printf("P6\n%d %d\n%d\n", cols, rows, low_depth ? 7 : 255);
    std::vector<Rgb> row(static_cast<std::size_t>(cols));
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            Rgb& px = row[static_cast<std::size_t>(x)];
            if (photo) {
                // Each primary a slow gradient plus up to 15 of noise.
                const auto sample = [&](int base) {
                    return static_cast<unsigned char>(std::min(255, base % 240 + static_cast<int>(rng.next() % 16)));
                };
                px = {sample(x * 240 / cols), sample(y * 240 / rows), sample((x + y) / 16)};
            } else if (low_depth) {
                px = {static_cast<unsigned char>(x * 8 / cols), static_cast<unsigned char>(y * 8 / rows),
                      static_cast<unsigned char>((x + y) / 64 % 8)};
            } else if (palette.size() == 200) {
                px = palette[static_cast<std::size_t>((x + y / 8 * 8) / 16 % 200)];
            } else {
                px = palette[rng.next() % palette.size()];
            }
        }
        std::fwrite(row.data(), 3, row.size(), stdout);
    }
    return 0;
}
