// Fuzz target: a whole conversion in-process. The first byte chooses the
// options (under -pcl5c its top bits also the resolution), the rest is the
// image (under -pcl5c, the stream of images). The conversion must either
// refuse with no job bytes, or give a job that pcldecode reads back to the
// images' pixels (scaled to 0-255 under -pcl5c); a refusal after the first
// page leaves a closed job of the pages before it. Every page sends each
// size and resolution it is printed at: none is left from the page before
// (the printer would keep it). Under -pcl5c the same bytes as a file, which
// an image of many colours is read twice from, give the same job.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "decode/images.hpp"
#include "decode/pcl_parser.hpp"
#include "cli/convert.hpp"
#include "pixmap/ppm_reader.hpp"
#include "pixmap/rgb_rows.hpp"
#include "support/memory_streams.hpp"

namespace {

cli::JobSettings settings_of(std::uint8_t choice) {
    cli::JobSettings s;
    s.nopack = choice & 1;
    s.pcl5c = (choice >> 1) & 1;
    s.dark = (choice >> 2) & 1;
    s.presentation = (choice >> 3) & 1;
    const int render = (choice >> 4) & 3;
    s.diffuse = render == 1;
    s.dither = render == 2;
    s.cluster = render == 3;
    if (choice & 0x40) s.gamma = 2.2;
    if (choice & 0x80) s.xscale = 1.5;
    // Under -pcl5c the top bits choose the resolution too: the scale only
    // with the last of them, so that each resolution is tried unscaled.
    if (s.pcl5c) {
        s.resolution = std::array{0, 300, 1200, 75}[choice >> 6];
        if (choice >> 6 != 3) s.xscale = 0;
    }
    return s;
}

// Every raster graphics block starts with the raster resolution (unscaled)
// or the destination sizes it is scaled to sent by its own page, since the
// job's reset or the block before: a size the printer holds from an earlier
// page would print the page at that page's size.
bool every_page_sends_its_sizes(std::span<const std::uint8_t> job) {
    decode::CommandReader reader(job);
    bool sent[3] = {};       // resolution, width, height since the last block
    bool in_effect[3] = {};  // since the last reset
    for (decode::Command c; reader.next(c);) {
        if (c.is_printer_reset()) {
            for (bool& b : in_effect) b = false;
        }
        if (c.is_sequence('*', 't')) {
            for (const decode::Parameter& p : c.parameters) {
                const int which = p.key() == 'r' ? 0 : p.key() == 'h' ? 1 : p.key() == 'v' ? 2 : -1;
                if (which >= 0) sent[which] = in_effect[which] = true;
            }
        }
        if (c.is_sequence('*', 'r')) {
            for (const decode::Parameter& p : c.parameters) {
                if (p.key() != 'a') continue;
                const bool scaled = p.number() >= 2;
                if (!scaled && !sent[0]) return false;
                if (scaled && ((in_effect[1] && !sent[1]) || (in_effect[2] && !sent[2]))) return false;
                for (bool& b : sent) b = false;
            }
        }
    }
    return true;
}

// The next image of `in` as pcldecode gives a job's image back: a raw PPM
// at the image's maxval, or of samples scaled to 0-255. Empty for an image
// too large to be worth converting in a fuzzing run.
std::string expected_image(base::Input& in, bool scaled) {
    pixmap::PpmReader reader(in);
    const pixmap::ImageHeader h = reader.header();
    if (std::int64_t{h.cols} * h.rows > 1 << 16) return {};
    const std::uint32_t maxval = scaled ? 255 : h.maxval;
    std::string ppm =
        "P6\n" + std::to_string(h.cols) + " " + std::to_string(h.rows) + "\n" + std::to_string(maxval) + "\n";
    std::vector<std::uint16_t> row(3 * static_cast<std::size_t>(h.cols));
    for (std::int32_t y = 0; y < h.rows; ++y) {
        reader.read_row(row.data());
        for (std::uint16_t s : row) {
            if (scaled) s = pixmap::scale_to_255(s, h.maxval);
            if (maxval > 255) ppm.push_back(static_cast<char>(s >> 8));
            ppm.push_back(static_cast<char>(s));
        }
    }
    return ppm;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const cli::JobSettings settings = settings_of(data[0]);
    const bool pcl5c = settings.pcl5c != 0;
    // The images the job must carry: the first, or under -pcl5c every image
    // of the stream, up to the first that cannot be read.
    std::string expected;
    bool all_read = true;
    try {
        test_support::BytesInput in(data + 1, size - 1);
        do {
            const std::string image = expected_image(in.input(), pcl5c);
            if (image.empty()) return 0;  // a header claiming many pixels: not worth converting
            expected += image;
        } while (pcl5c && pixmap::skip_to_next_image(in.input()));
    } catch (const base::Failure&) {
        all_read = false;
    }

    test_support::CapturedOutput job;
    bool converted = true;
    try {
        test_support::BytesInput in(data + 1, size - 1);
        base::JobEvents silent;
        const base::StopToken never;
        cli::convert(in.input(), settings, job.output(), silent, never);
    } catch (const base::Failure&) {
        converted = false;
    }
    const std::string bytes = job.written();
    if (converted && !all_read) __builtin_trap();
    if (pcl5c) {
        const int fd = ::memfd_create("fuzz-input", MFD_CLOEXEC);
        if (fd < 0 || ::write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1) || ::lseek(fd, 0, SEEK_SET) != 0) {
            __builtin_trap();
        }
        base::Input file = base::Input::adopt(fd, "'fuzz'");
        test_support::CapturedOutput from_file;
        bool file_converted = true;
        try {
            base::JobEvents silent;
            const base::StopToken never;
            cli::convert(file, settings, from_file.output(), silent, never);
        } catch (const base::Failure&) {
            file_converted = false;
        }
        if (file_converted != converted || from_file.written() != bytes) __builtin_trap();
    }
    if (bytes.empty()) {
        if (converted) __builtin_trap();
        return 0;
    }
    // Whatever was written is whole pages in a closed job: it decodes, to
    // every image when the conversion succeeded, else to the first ones.
    test_support::CapturedOutput back;
    decode::write_images(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                         back.output());  // a Failure here is a fault: nothing catches it
    const std::string images = back.bytes();
    if (converted ? images != expected : (!pcl5c || expected.compare(0, images.size(), images) != 0)) {
        __builtin_trap();
    }
    if (!every_page_sends_its_sizes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))) {
        __builtin_trap();
    }
    return 0;
}
