// The job writer: a page stopped part way (the job cancelled) still ends
// its raster graphics and is ejected, and the job is closed after it.
#include "pcl/job_writer.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/failure.hpp"
#include "base/stop.hpp"
#include "pcl/printer_models.hpp"
#include "support/images.hpp"
#include "support/memory_streams.hpp"

namespace {

using test_support::esc;

// The job a stopped page leaves: its job's stop asked for before the page.
std::string job_of_a_stopped_page(const pcl::PrinterProfile& printer) {
    test_support::CapturedOutput job;
    pixmap::Image image;
    image.cols = 2;
    image.rows = 3;
    image.maxval = 255;
    image.colour_count = 2;
    image.colours = {pixmap::pack_rgb(255, 0, 0), pixmap::pack_rgb(0, 0, 255)};
    image.pixels = base::MappedMemory(2 * 3 * sizeof(std::uint16_t));
    image.stored_row = {0, 1, 2};
    base::StopToken stop;
    try {
        pcl::JobWriter writer(job.output(), printer, stop);
        stop.request();
        writer.page(pcl::PageSettings{}, image);
    } catch (const base::Failure&) {
        return job.written();  // the writer, gone out of scope, closed the job
    }
    return "the page was not stopped";
}

TEST(JobWriter, AStoppedPageIsEndedEjectedAndTheJobClosed) {
    const std::string pcl5c = job_of_a_stopped_page(pcl::kPcl5c);
    const std::string end = esc("ESC*rC") + "\f" + esc("ESCEESC%-12345X");
    ASSERT_GT(pcl5c.size(), end.size());
    EXPECT_EQ(pcl5c.substr(pcl5c.size() - end.size()), end);
    EXPECT_EQ(pcl5c.find(esc("ESC*b")), std::string::npos);  // no row went out
    const std::string paintjet = job_of_a_stopped_page(pcl::kPaintJetXl);
    ASSERT_GT(paintjet.size(), 4u);
    EXPECT_EQ(paintjet.substr(paintjet.size() - 4), esc("ESC*rC"));
}

}  // namespace
