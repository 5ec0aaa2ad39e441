// Fuzz target: a whole conversion in-process. The first byte chooses the
// options, the rest is the image. The conversion must either refuse with no
// job bytes, or give a job that pcldecode reads back to the image's pixels
// (scaled to 0-255 under -pcl5c).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "decode/raster_decoder.hpp"
#include "driver/convert.hpp"
#include "base/failure.hpp"
#include "pixmap/ppm_reader.hpp"
#include "pixmap/ppm_writer.hpp"
#include "pixmap/rgb_rows.hpp"

namespace {

pcl::JobSettings settings_of(std::uint8_t choice) {
    pcl::JobSettings s;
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
    return s;
}

// The image as pcldecode gives a job's image back: a raw PPM at the image's
// maxval, or of samples scaled to 0-255.
std::vector<std::uint8_t> expected_image(const std::uint8_t* data, std::size_t size, bool scaled) {
    base::Input in = base::Input::from_bytes(data, size);
    pixmap::PpmReader reader(in);
    const pixmap::ImageHeader h = reader.header();
    const std::uint32_t maxval = scaled ? 255 : h.maxval;
    std::vector<std::uint8_t> ppm;
    base::Output out(ppm);
    pixmap::write_ppm_header(out, h.cols, h.rows, maxval);
    std::vector<std::uint16_t> row(3 * static_cast<std::size_t>(h.cols));
    for (std::int32_t y = 0; y < h.rows; ++y) {
        reader.read_row(row.data());
        if (scaled) {
            for (std::uint16_t& s : row) s = pixmap::scale_to_255(s, h.maxval);
        }
        pixmap::write_ppm_row(out, row.data(), h.cols, maxval);
    }
    out.flush();
    return ppm;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const pcl::JobSettings settings = settings_of(data[0]);
    const std::uint8_t* image = data + 1;
    const std::size_t image_size = size - 1;
    // Keep each run small: a header claiming many pixels is only read.
    try {
        base::Input in = base::Input::from_bytes(image, image_size);
        const pixmap::ImageHeader h = pixmap::PpmReader(in).header();
        if (std::int64_t{h.cols} * h.rows > 1 << 16) return 0;
    } catch (const base::Failure&) {
    }

    std::vector<std::uint8_t> job;
    try {
        base::Input in = base::Input::from_bytes(image, image_size);
        base::Output out(job);
        driver::convert(in, settings, out, nullptr);
    } catch (const base::Failure&) {
        if (!job.empty()) __builtin_trap();
        return 0;
    }
    std::vector<std::uint8_t> back;
    base::Output out(back);
    decode::write_images(job, out);  // a Failure here is a fault: nothing catches it
    out.flush();
    if (back != expected_image(image, image_size, settings.pcl5c != 0)) __builtin_trap();
    return 0;
}
