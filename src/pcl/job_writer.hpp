// The job from its first byte to its last, for every program that writes
// one: opened before the first page (the printer's wrapper, if it has one),
// each page written whole or, when the job is stopped, ended where it
// stopped (the rest of the page blank), and closed after the last page,
// after a refused page or when the job is abandoned, so that the printer is
// left as it was.
//
// Uncollated copies of pages printed on one side are the printer's to make
// where it prints copies (told once, ESC&l#X). Other copies the job makes
// itself: the bytes of the pages sent again, never the pages encoded again.
// Each copy starts on the front of a sheet when the sheet is printed on both
// sides: uncollated, each sheet (its front and back page) is sent again, and
// a sheet of one page sent again alone; collated, the whole document is sent
// again, on a new sheet when it ended on a front.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "base/output.hpp"
#include "base/stop.hpp"
#include "pcl/page_settings.hpp"
#include "pcl/page_store.hpp"
#include "pcl/printer_profile.hpp"
#include "pixmap/image.hpp"

namespace pcl {

// How many of each page the job prints, and whether the copies are of the
// whole document in turn (collated) or of each page (of each sheet) in turn.
struct Copies {
    int count = 1;
    bool collated = false;
};

class JobWriter {
public:
    // `feed_each_page`: end every page in a form feed even where the printer
    // does not ask for it (a driver's pages for a PaintJet XL). A page
    // stops part way when `stop` asks. `store`: how much of the document
    // the copies made by the job may keep.
    JobWriter(base::Output& out, const PrinterProfile& printer, const base::StopToken& stop,
              bool feed_each_page = false, Copies copies = {}, StoreBounds store = {});
    JobWriter(const JobWriter&) = delete;
    JobWriter& operator=(const JobWriter&) = delete;
    // Closes a job left open by a failure, without its copies still to
    // make; the failure is what is reported.
    ~JobWriter();

    // Writes a counted image as one page, with the copies due after it, then
    // hands every byte so far to the output.
    void page(const PageSettings& settings, const pixmap::Image& image);
    // After the last page: the copies still due, the wrapper's end, and
    // every byte out.
    void close();

    const PrinterProfile& printer() const { return printer_; }

    // The paper a page is printed on: its size and handling.
    using PaperSetup = std::pair<PaperSize, PaperHandling>;

private:
    // A page's bytes in the store, after its paper's selection.
    struct StoredPage {
        std::optional<PaperSetup> paper;
        std::size_t from;
        std::size_t to;
    };

    // Selects the page's paper where it differs from the printer's.
    void select_paper(const std::optional<PaperSetup>& paper);
    // A page's bytes again, on its sheet.
    void send_again(const StoredPage& page);
    // Starts the next page on the front of a new sheet when the last page
    // was printed on a front of a sheet printed on both sides.
    void start_on_front();
    // The copies of the pages held back for their sheet, or the document.
    void send_copies_of_held_pages();
    void end_job();

    base::Output& out_;
    const PrinterProfile& printer_;
    const base::StopToken& stop_;
    bool feed_each_page_;
    Copies copies_;
    bool open_ = false;
    // The paper the printer has selected, and whether the next page goes on
    // its back (a sheet printed on both sides whose front is printed).
    std::optional<PaperSetup> paper_;
    bool on_back_ = false;
    bool printer_copies_ = false;  // the printer told to make the copies
    PageStore store_;
    std::vector<StoredPage> held_;  // pages whose copies are still to send
};

}  // namespace pcl
