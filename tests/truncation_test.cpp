// Truncated is not malformed: every proper prefix of a valid image, in every
// form, and of a valid job fails as truncated, with nothing written, whichever
// program reads it. Both run in-process here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.hpp"
#include "decode/images.hpp"
#include "cli/convert.hpp"
#include "support/images.hpp"
#include "support/memory_streams.hpp"

namespace {

using test_support::Image;
using test_support::Pixel;

using test_support::CapturedOutput;

// The job goes to `job`, which holds whatever reached it when a failure
// ends the conversion.
void convert(const std::string& image, bool pcl5c, CapturedOutput& job) {
    test_support::BytesInput in(image);
    cli::JobSettings settings;
    settings.pcl5c = pcl5c;
    base::JobEvents silent;
    const base::StopToken never;
    cli::convert(in.input(), settings, job.output(), silent, never);
}

std::string convert(const std::string& image, bool pcl5c) {
    CapturedOutput job;
    convert(image, pcl5c, job);
    return job.bytes();
}

void decode(const std::string& job, std::size_t n, CapturedOutput& images) {
    decode::write_images(std::span(reinterpret_cast<const std::uint8_t*>(job.data()), n), images.output());
    images.output().flush();
}

// The kind of failure a call ends with, and whether anything of it reached
// the output.
template <typename Call>
std::string outcome(Call call, const CapturedOutput& output) {
    try {
        call();
    } catch (const base::Failure& f) {
        const bool truncated = f.kind() == base::FailureKind::truncated;
        return std::string(truncated ? "truncated" : "other failure") +
               (output.written().empty() ? "" : ", with output") + (truncated ? "" : std::string(": ") + f.what());
    }
    return "accepted";
}

// A 5 x 3 image with every sample value of its maxval class.
const std::vector<std::uint16_t> kGrey = {0, 9, 200, 255, 17, 1, 254, 128, 64, 3, 99, 100, 101, 33, 77};

std::string grey_header(const char* magic, unsigned maxval) {
    return std::string(magic) + "\n# grey\n5 3\n" + std::to_string(maxval) + "\n";
}

struct Form {
    const char* name;
    std::string image;
    bool pcl5c;
};

std::vector<Form> every_form() {
    std::vector<Pixel> pixels;
    for (std::size_t i = 0; i < kGrey.size(); ++i)
        pixels.push_back({kGrey[i], kGrey[(i + 5) % 15], kGrey[(i + 9) % 15]});
    const Image colour{5, 3, 255, pixels};
    Image deep = colour;
    deep.maxval = 65535;
    for (Pixel& p : deep.pixels) p = {p.r * 257, p.g * 200, p.b * 3};
    std::string p5 = grey_header("P5", 255), p2 = grey_header("P2", 255), p5_deep = grey_header("P5", 1000);
    std::string p4 = "P4\n5 3\n", p1 = "P1\n5 3\n";
    for (std::size_t y = 0; y < 3; ++y) {
        std::uint8_t bits = 0;
        for (std::size_t x = 0; x < 5; ++x) {
            const std::uint16_t v = kGrey[5 * y + x];
            p5.push_back(static_cast<char>(v));
            p2 += std::to_string(v) + (x == 4 ? "\n" : " ");
            p5_deep += {static_cast<char>((v * 3) >> 8), static_cast<char>(v * 3)};
            bits = static_cast<std::uint8_t>(bits | (v & 1) << (7 - x));
            p1 += std::to_string(v & 1) + (x == 4 ? "\n" : " ");
        }
        p4.push_back(static_cast<char>(bits));
    }
    return {
        {"raw pixmap", test_support::raw_ppm(colour), false},
        {"plain pixmap", test_support::plain_ppm(colour), false},
        {"raw greymap", p5, false},
        {"plain greymap", p2, false},
        {"raw bitmap", p4, false},
        {"plain bitmap", p1, false},
        {"raw pixmap of 16 bits", test_support::raw_ppm(deep), true},
        {"plain pixmap of 16 bits", test_support::plain_ppm(deep), true},
        {"raw greymap of 16 bits", p5_deep, true},
    };
}

// Plain images cannot tell a last number cut short from a shorter one: a
// prefix that holds the first digit of the last sample is a whole image.
std::size_t first_whole_prefix(const std::string& image) {
    if (image[1] > '3') return image.size();
    std::size_t end = image.find_last_of("0123456789") + 1;
    std::size_t start = image.find_last_not_of("0123456789", end - 1) + 1;
    return start + 1;
}

TEST(Truncation, EveryPrefixOfAnImageInEveryForm) {
    for (const Form& form : every_form()) {
        ASSERT_FALSE(convert(form.image, form.pcl5c).empty()) << form.name;
        const std::size_t whole = first_whole_prefix(form.image);
        for (std::size_t n = 0; n < form.image.size(); ++n) {
            CapturedOutput job;
            const std::string prefix = form.image.substr(0, n);
            const std::string result = outcome([&] { convert(prefix, form.pcl5c, job); }, job);
            EXPECT_EQ(result, n < whole ? "truncated" : "accepted") << form.name << ", first " << n << " bytes";
        }
    }
}

TEST(Truncation, EveryPrefixOfAJob) {
    std::vector<Pixel> many;
    for (unsigned i = 0; i < 300; ++i) many.push_back({i % 256, i / 2, 7});
    const Image palette{3, 2, 255, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}}};
    const Image direct = test_support::image_of(30, 10, 255, many);
    for (const Image& image : {palette, direct}) {
        for (bool pcl5c : {false, true}) {
            const std::string job = convert(test_support::raw_ppm(image), pcl5c);
            CapturedOutput whole;
            decode(job, job.size(), whole);
            ASSERT_FALSE(whole.bytes().empty());
            for (std::size_t n = 0; n < job.size(); ++n) {
                CapturedOutput images;
                const std::string result = outcome([&] { decode(job, n, images); }, images);
                EXPECT_EQ(result, "truncated") << image.cols << " x " << image.rows << (pcl5c ? ", -pcl5c" : "")
                                               << ", first " << n << " of " << job.size() << " bytes";
            }
        }
    }
}

}  // namespace
