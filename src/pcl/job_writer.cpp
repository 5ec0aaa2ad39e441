#include "pcl/job_writer.hpp"

#include "base/failure.hpp"
#include "pcl/job_commands.hpp"
#include "pcl/page_writer.hpp"

namespace pcl {

namespace {
bool two_sided(const std::optional<JobWriter::PaperSetup>& paper) { return paper && paper->second.duplex > 0; }
}  // namespace

JobWriter::JobWriter(base::Output& out, const PrinterProfile& printer, const base::StopToken& stop, bool feed_each_page,
                     Copies copies, StoreBounds store)
    : out_(out), printer_(printer), stop_(stop), feed_each_page_(feed_each_page), copies_(copies), store_(store) {}

JobWriter::~JobWriter() {
    if (!open_) return;
    try {
        out_.record_into(nullptr);
        end_job();
    } catch (const base::Failure&) {
        // The job already failed; its own failure is reported.
    }
}

void JobWriter::select_paper(const std::optional<PaperSetup>& paper) {
    if (!paper || paper_ == paper) return;
    write_sheet(out_, paper->first, paper->second);
    paper_ = paper;
    on_back_ = false;  // a sheet selected starts a new sheet
}

void JobWriter::start_on_front() {
    if (!two_sided(paper_) || !on_back_) return;
    write_front_side(out_);
    on_back_ = false;
}

void JobWriter::page(const PageSettings& settings, const pixmap::Image& image) {
    // Everything that can refuse the page is settled before its first byte.
    PageWriter writer(out_, settings, image, stop_);
    std::optional<PaperSetup> paper;
    if (settings.placement) paper = PaperSetup{settings.placement->paper, settings.handling};
    if (!open_) {
        if (printer_.wraps_job) write_profile_start(out_, settings);
        printer_copies_ = copies_.count > 1 && !copies_.collated && printer_.prints_copies;
        if (printer_copies_) write_copies(out_, copies_.count);
    }
    open_ = true;
    // The printer's copies of a page printed on both sides would land on
    // its back: from here on the job makes them.
    if (printer_copies_ && two_sided(paper)) {
        write_copies(out_, 1);
        printer_copies_ = false;
    }
    const bool feed = printer_.wraps_job || feed_each_page_;
    // Pages held for their sheet's copies go before another sheet.
    if (paper != paper_ && !copies_.collated) send_copies_of_held_pages();
    select_paper(paper);

    const bool hold_for_copies = copies_.count > 1 && !printer_copies_;
    if (hold_for_copies) out_.record_into(&store_);
    const std::size_t from = store_.size();
    try {
        writer.write();
    } catch (const base::Failure&) {
        out_.record_into(nullptr);
        if (feed) write_form_feed(out_);  // a page stopped part way is ejected
        throw;
    }
    if (feed) write_form_feed(out_);
    out_.record_into(nullptr);
    on_back_ = two_sided(paper_) && !on_back_;
    if (hold_for_copies) held_.push_back({paper, from, store_.size()});
    // Uncollated, a page's copies follow it, or, printed on both sides, its
    // sheet's copies follow its back.
    if (hold_for_copies && !copies_.collated && !on_back_) send_copies_of_held_pages();
    out_.flush();
}

void JobWriter::send_again(const StoredPage& page) {
    select_paper(page.paper);
    store_.replay(page.from, page.to, out_);
    on_back_ = two_sided(paper_) && !on_back_;
}

void JobWriter::send_copies_of_held_pages() {
    if (held_.empty()) return;
    for (int copy = 1; copy < copies_.count; ++copy) {
        start_on_front();
        for (const StoredPage& page : held_) send_again(page);
    }
    held_.clear();
    store_.clear();
}

void JobWriter::close() {
    if (open_) send_copies_of_held_pages();
    end_job();
}

void JobWriter::end_job() {
    if (open_ && printer_.wraps_job) write_profile_end(out_);
    open_ = false;
    out_.flush();
}

}  // namespace pcl
