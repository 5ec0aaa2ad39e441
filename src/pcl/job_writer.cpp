#include "pcl/job_writer.hpp"

#include "base/failure.hpp"
#include "pcl/page_writer.hpp"
#include "pcl/job_commands.hpp"

namespace pcl {

JobWriter::JobWriter(base::Output& out, const PrinterProfile& printer, const base::StopToken& stop, bool feed_each_page)
    : out_(out), printer_(printer), stop_(stop), feed_each_page_(feed_each_page) {}

JobWriter::~JobWriter() {
    if (!open_) return;
    try {
        close();
    } catch (const base::Failure&) {
        // The job already failed; its own failure is reported.
    }
}

void JobWriter::page(const PageSettings& settings, const pixmap::Image& image, int copies) {
    // Everything that can refuse the page is settled before its first byte.
    PageWriter writer(out_, settings, image, stop_);
    if (!open_ && printer_.wraps_job) write_profile_start(out_);
    open_ = true;
    const bool feed = printer_.wraps_job || feed_each_page_;
    if (settings.placement) {
        const std::pair<int, PaperHandling> sheet{settings.placement->paper_code, settings.handling};
        if (sheet_ != sheet) write_sheet(out_, sheet.first, sheet.second);
        sheet_ = sheet;
    }
    for (int copy = 0; copy < copies; ++copy) {
        try {
            writer.write();
        } catch (const base::Failure&) {
            if (feed) write_form_feed(out_);  // a page stopped part way is ejected
            throw;
        }
        if (feed) write_form_feed(out_);
    }
    out_.flush();
}

void JobWriter::close() {
    if (open_ && printer_.wraps_job) write_profile_end(out_);
    open_ = false;
    out_.flush();
}

}  // namespace pcl
