// How close a printed page is to a reference page, region by region: both
// raw PPMs of one size (the sheet printed at one resolution), each region
// given as left,top,right,bottom in pixels. For each region it prints the
// PSNR of the colour samples (dB) and the SSIM of the luminance (8 x 8
// windows, the usual constants):
//   compare_pages REFERENCE.ppm PRINTED.ppm L,T,R,B [L,T,R,B ...]
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Samples lie row by row, three bytes a pixel with no padding: with cols 10, at(2, 1) points at
// sample 3 * (1 * 10 + 2) = 36. at() checks no bounds, so main has to keep each region inside both
// pages.
struct Page {
    int cols = 0;
    int rows = 0;
    std::vector<std::uint8_t> samples;
    const std::uint8_t* at(int x, int y) const {
        return samples.data() +
               3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(x));
    }
    // The weights add up to 1, so the result stays within 0 to 255, the range ssim's constants are
    // scaled to.
    double luminance(int x, int y) const {
        const std::uint8_t* p = at(x, y);
        return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    }
};

// The next number of a PPM header, past white space and comments.
int header_number(std::ifstream& in) {
    // peek leaves the first digit in place for the extraction below. The end of the file is
    // neither '#' nor white space, so it stops the loop too.
    for (int c = in.peek(); in && (c == '#' || std::isspace(c)); c = in.peek()) {
        if (c == '#') {
            std::string comment;
            std::getline(in, comment);
        } else {
            in.get();
        }
    }
    int n = -1;
    in >> n;
    return n;
}

bool read_ppm(const char* path, Page& page) {
    std::ifstream in(path, std::ios::binary);
    std::string magic(2, ' ');
    in.read(magic.data(), 2);
    page.cols = header_number(in);
    page.rows = header_number(in);
    const int maxval = header_number(in);
    // A failed read stays with the stream, so one test here covers the magic and all three
    // numbers.
    if (!in || magic != "P6" || maxval != 255) return false;
    // Exactly one byte parts maxval from the samples; skipping more would lose a first sample that
    // happens to look like white space.
    in.get();
    page.samples.resize(3 * static_cast<std::size_t>(page.cols) * static_cast<std::size_t>(page.rows));
    in.read(reinterpret_cast<char*>(page.samples.data()), static_cast<std::streamsize>(page.samples.size()));
    return static_cast<std::size_t>(in.gcount()) == page.samples.size();
}

// The squared error is averaged over all three channels together. If every sample differs by 5 the
// mean is 25, and 10 * log10(65025 / 25) gives about 34.15 dB.
double psnr(const Page& a, const Page& b, int l, int t, int r, int bottom) {
    double sum = 0;
    std::size_t n = 0;
    for (int y = t; y < bottom; ++y) {
        for (int x = l; x < r; ++x) {
            for (int k = 0; k < 3; ++k) {
                const double d = a.at(x, y)[k] - b.at(x, y)[k];
                sum += d * d;
                ++n;
            }
        }
    }
    // Equal regions have no error to divide by, so they get the fixed value 99.
    if (n == 0 || sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(n)));
}

// The windows lie side by side from the region's top-left corner, and a remainder of fewer than 8
// pixels at the right or bottom is left out: a region 20 wide is judged by its first 16 columns.
double ssim(const Page& a, const Page& b, int l, int t, int r, int bottom) {
    constexpr double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    double total = 0;
    int windows = 0;
    for (int y = t; y + 8 <= bottom; y += 8) {
        for (int x = l; x + 8 <= r; x += 8) {
            double ma = 0, mb = 0;
            for (int dy = 0; dy < 8; ++dy)
                for (int dx = 0; dx < 8; ++dx) {
                    ma += a.luminance(x + dx, y + dy);
                    mb += b.luminance(x + dx, y + dy);
                }
            ma /= 64;
            mb /= 64;
            double va = 0, vb = 0, cov = 0;
            for (int dy = 0; dy < 8; ++dy)
                for (int dx = 0; dx < 8; ++dx) {
                    const double da = a.luminance(x + dx, y + dy) - ma, db = b.luminance(x + dx, y + dy) - mb;
                    va += da * da;
                    vb += db * db;
                    cov += da * db;
                }
            // Divided by one less than the 64 pixels, as for the variance of a sample.
            va /= 63;
            vb /= 63;
            cov /= 63;
            total += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            ++windows;
        }
    }
    // A region under 8 pixels wide or high holds no window and scores 1, as equal regions do.
    return windows == 0 ? 1 : total / windows;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::fputs("usage: compare_pages REFERENCE.ppm PRINTED.ppm L,T,R,B [L,T,R,B ...]\n", stderr);
        return 2;
    }
    Page reference, printed;
    if (!read_ppm(argv[1], reference) || !read_ppm(argv[2], printed) || reference.cols != printed.cols ||
        reference.rows != printed.rows) {
        std::fputs("compare_pages: two raw PPMs of one size, maxval 255\n", stderr);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        int l = 0, t = 0, r = 0, b = 0;
        // Right and bottom are exclusive, so they may equal the page's size.
        if (std::sscanf(argv[i], "%d,%d,%d,%d", &l, &t, &r, &b) != 4 || l < 0 || t < 0 || r > reference.cols ||
            b > reference.rows || l >= r || t >= b) {
            std::fprintf(stderr, "compare_pages: region '%s' is not within the page\n", argv[i]);
            return 1;
        }
        std::printf("%.2f %.4f\n", psnr(reference, printed, l, t, r, b), ssim(reference, printed, l, t, r, b));
    }
    return 0;
}
