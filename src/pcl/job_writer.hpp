// The job from its first byte to its last, for every program that writes
// one: opened before the first page (the printer's wrapper, if it has one),
// each page written whole or not at all, and closed after the last page,
// after a refused page or when the job is abandoned, so that the printer is
// left as it was.
#pragma once

#include <optional>
#include <utility>

#include "base/output.hpp"
#include "base/stop.hpp"
#include "pcl/page_settings.hpp"
#include "pcl/printer_profile.hpp"
#include "pixmap/image.hpp"

namespace pcl {

class JobWriter {
public:
    // `feed_each_page`: end every page in a form feed even where the printer
    // does not ask for it (a driver's pages for a PaintJet XL). A page
    // stops part way when `stop` asks.
    JobWriter(base::Output& out, const PrinterProfile& printer, const base::StopToken& stop,
              bool feed_each_page = false);
    JobWriter(const JobWriter&) = delete;
    JobWriter& operator=(const JobWriter&) = delete;
    // Closes a job left open by a failure; the failure is what is reported.
    ~JobWriter();

    // Writes a counted image as one page, `copies` times, each whole, then
    // hands every byte so far to the output.
    void page(const PageSettings& settings, const pixmap::Image& image, int copies = 1);
    // After the last page: the wrapper's end, and every byte out.
    void close();

    const PrinterProfile& printer() const { return printer_; }

private:
    base::Output& out_;
    const PrinterProfile& printer_;
    const base::StopToken& stop_;
    bool feed_each_page_;
    bool open_ = false;
    // The sheet the printer has selected: paper code and handling.
    std::optional<std::pair<int, PaperHandling>> sheet_;
};

}  // namespace pcl
