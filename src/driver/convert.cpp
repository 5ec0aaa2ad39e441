#include "driver/convert.hpp"

#include <unistd.h>

#include "driver/options.hpp"
#include "driver/page_writer.hpp"
#include "pcl/pcl_header.hpp"
#include "pcl/raster_plan.hpp"
#include "pixmap/failure.hpp"
#include "pixmap/image.hpp"
#include "pixmap/ppm_reader.hpp"
#include "pixmap/rgb_rows.hpp"

namespace driver {

namespace {

// Checked from the header, before any pixel is stored, so that a header
// claiming a huge image cannot exhaust memory. The profile for PCL 5c
// printers scales samples of any maxval to 0-255.
void check_limits(const pixmap::ImageHeader& h, const pcl::JobSettings& s) {
    if (h.cols > pcl::kMaxCols || h.rows > pcl::kMaxRows) pixmap::fail(pixmap::Message::image_too_large);
    if (h.maxval > pcl::kMaxJobMaxval && s.pcl5c == 0) pixmap::fail(pixmap::Message::colour_range_too_large);
}

}  // namespace

void convert(pixmap::Input& input, pcl::JobSettings settings, pixmap::Output& job, std::FILE* progress) {
    settings.render_algorithm = check_settings(settings);

    pixmap::PpmReader reader(input);
    check_limits(reader.header(), settings);
    pixmap::PpmRows rows(reader);
    const bool pcl5c = settings.pcl5c != 0;
    const pixmap::Image image = pixmap::read_image(rows, {pcl::kMaxColours, pcl5c, pcl5c});
    input.close();

    if (progress != nullptr) {
        std::fputs("(Computing colormap...", progress);
        std::fflush(progress);
    }
    if (image.too_many_colours) pixmap::fail(pixmap::Message::too_many_colours);
    if (progress != nullptr) std::fprintf(progress, "  Done.  %d colors found.)\n", image.colour_count);

    PageWriter page(job, settings, image);
    if (settings.pcl5c != 0) pcl::write_profile_start(job);
    page.write();
    if (settings.pcl5c != 0) {
        pcl::write_form_feed(job);
        pcl::write_profile_end(job);
    }
    job.flush();
}

void run(std::span<const std::string> args) {
    const CommandLine command = parse_command_line(args);
    if (command.files.size() > 1) pixmap::fail_usage(std::string(kUsageText));
    pixmap::Input input =
        command.files.empty() ? pixmap::Input::standard_input() : pixmap::Input::open_file(command.files[0]);
    pixmap::Output job(STDOUT_FILENO);
    convert(input, command.settings, job, stderr);
}

}  // namespace driver
