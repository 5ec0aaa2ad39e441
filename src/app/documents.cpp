#include "app/documents.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app_job.hpp"
#include "app/device_reach.hpp"
#include "app/print_options.hpp"
#include "app/renderer.hpp"
#include "base/failure.hpp"
#include "base/input.hpp"
#include "pcl/job_commands.hpp"
#include "pixmap/ppm_reader.hpp"

namespace app {

namespace {

// PAPPL's options of a job, deleted with it.
struct OptionsDeleter {
    void operator()(pappl_pr_options_t* options) const { papplJobDeletePrintOptions(options); }
};
using JobOptions = std::unique_ptr<pappl_pr_options_t, OptionsDeleter>;

JobOptions options_of(pappl_job_t* job, unsigned pages) {
    JobOptions options(papplJobCreatePrintOptions(job, pages, true));
    if (!options) throw std::bad_alloc();
    lay_out(job, *options);
    return options;
}

// There are 2540 hundredths of a millimetre and 72 points to an inch, so 635 gives 18. Negative
// margins become 0 before the cast, which would otherwise turn them into huge unsigned numbers.
unsigned points(int hundredths_of_mm) {
    return static_cast<unsigned>(std::lround(std::max(hundredths_of_mm, 0) * 72.0 / 2540.0));
}

// The sheet of the job's media, the raster's corner at the corner of the
// printable area: an image starts there, as large as its pixels make it.
pcl::Sheet corner_sheet(const pappl_pr_options_t& options) {
    const cups_page_header2_t& h = options.header;
    const pappl_media_col_t& m = options.media;
    // The limit of one point less than the sheet leaves the area at least one point wide and high,
    // however large the margins. Heights count from the bottom edge: a 612 x 792 sheet with
    // margins of 18 gives left 18, bottom 0, right 612 and top 774.
    const unsigned left = std::min(points(m.left_margin), h.PageSize[0] - 1);
    const unsigned top = h.PageSize[1] - std::min(points(m.top_margin), h.PageSize[1] - 1);
    return {h.PageSize[0], h.PageSize[1], left, 0, h.PageSize[0], top};
}

// The images of `input`, each a page of the job; `each_pixel_a_dot`: at the
// job's resolution whatever the page holds (a document's own images), else
// as a driver's page (a rendered page may go at a lower resolution).
void print_images(pappl_job_t* job, AppJob& state, const pappl_pr_options_t& options, const pcl::Sheet& sheet,
                  base::Input& input, bool each_pixel_a_dot, const std::function<void()>& after_page = {}) {
    raster::PageChoices choices = choices_of(state.pcl_job().printer(), job, options);
    if (each_pixel_a_dot) choices.resolution_asked = true;
    for (int page = 1;; ++page) {
        state.check_cancel();
        pcl::PageRequest request = raster::request_of(options.header, page, choices);
        request.sheet = sheet;
        pcl::print_image(input, request, state.pcl_job());
        papplJobSetImpressionsCompleted(job, 1);
        if (after_page) after_page();
        if (!pixmap::skip_to_next_image(input)) break;
    }
}

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A temporary file for a child's messages, removed when dropped.
class MessageFile {
public:
    MessageFile() {
        fd_ = papplCreateTempFile(name_, sizeof name_, "gs", "log");
        if (fd_ < 0) base::fail(base::Message::renderer_failed, {base::system_reason(errno)});
    }
    MessageFile(const MessageFile&) = delete;
    MessageFile& operator=(const MessageFile&) = delete;
    ~MessageFile() {
        ::close(fd_);
        unlink(name_);
    }
    int fd() const { return fd_; }
    // Its first kilobyte.
    std::string head() const { return read(false); }
    // Its last kilobyte.
    std::string tail() const { return read(true); }
    // Its writer's last words (last_words()).
    std::string last_line() const { return last_words(tail()); }

private:
    // A kilobyte from its start or its end, read through a descriptor of
    // its own (PAPPL makes the file write-only).
    std::string read(bool from_end) const {
        char text[1024];
        const int fd = ::open(name_, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return "";
        const off_t size = lseek(fd, 0, SEEK_END);
        const off_t from = from_end ? std::max<off_t>(0, size - static_cast<off_t>(sizeof text)) : 0;
        const ssize_t got = pread(fd, text, sizeof text, from);
        ::close(fd);
        return std::string(text, got > 0 ? static_cast<std::size_t>(got) : 0);
    }

    char name_[1024] = "";
    int fd_ = -1;
};

bool starts_with(const unsigned char* header, std::size_t size, std::string_view prefix) {
    // The size is compared first, so a header shorter than the prefix is never read past its end.
    return size >= prefix.size() && std::memcmp(header, prefix.data(), prefix.size()) == 0;
}

}  // namespace

const char* type_of_document(const unsigned char* header, std::size_t size, void*) {
    // The third byte must be white space or the start of a comment, so that ordinary text
    // beginning with, say, "P1x" is not taken for an image. P3 and P6 reach the default case
    // below.
    if (size >= 3 && header[0] == 'P' && header[1] >= '1' && header[1] <= '6' &&
        (is_space(header[2]) || header[2] == '#')) {
        switch (header[1]) {
            case '1':
            case '4': return "image/x-portable-bitmap";
            case '2':
            case '5': return "image/x-portable-graymap";
            default: return "image/x-portable-pixmap";
        }
    }
    if (starts_with(header, size, "\033E") || starts_with(header, size, "\033%-12345X")) return kPclType;
    return nullptr;
}

const char* document_type(const unsigned char* header, std::size_t size) {
    static constexpr struct {
        std::string_view magic;
        const char* type;
    } kMagic[] = {{"%PDF", kPdfType},
                  {"\x89PNG", "image/png"},
                  {"\xff\xd8\xff", "image/jpeg"},
                  {"RaS2", "image/pwg-raster"},
                  {"UNIRAST", "image/urf"}};
    for (const auto& m : kMagic) {
        if (starts_with(header, size, m.magic)) return m.type;
    }
    return type_of_document(header, size, nullptr);
}

bool print_pnm(pappl_job_t* job, pappl_device_t* device, void*) {
    return run_callback(job, [&] {
        const JobOptions options = options_of(job, 1);
        AppJob state(job, device, model_of_job(job), copies_of(job, *options));
        base::Input input = base::Input::open_file(papplJobGetFilename(job));
        print_images(job, state, *options, corner_sheet(*options), input, true);
        state.close();
    });
}

namespace {

// A line of Ghostscript's own that says nothing of a failure: its banner
// (name and version, copyright, licence) or its progress.
bool banner_or_progress(std::string_view line) {
    static constexpr std::string_view kOwn[] = {"GPL Ghostscript", "Artifex Ghostscript", "Copyright (C)",
                                                "This software is supplied", "see the file COPYING",
                                                "Processing pages "};
    for (const std::string_view own : kOwn) {
        if (line.starts_with(own)) return true;
    }
    if (!line.starts_with("Page ")) return false;
    line.remove_prefix(5);
    return !line.empty() && line.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_space(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    while (!s.empty() && is_space(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    return s;
}

}  // namespace

std::optional<int> pages_announced(std::string_view messages) {
    static constexpr std::string_view kSays = "Processing pages ";
    const std::size_t at = messages.find(kSays);
    if (at == std::string_view::npos) return std::nullopt;
    int first = 0, last = 0;
    const std::string line(messages.substr(at + kSays.size(), 48));
    if (std::sscanf(line.c_str(), "%d through %d.", &first, &last) != 2 || first < 1 || last < first) {
        return std::nullopt;
    }
    return last - first + 1;
}

std::string last_words(std::string_view messages) {
    messages = trimmed(messages);
    while (!messages.empty()) {
        const std::size_t start = messages.find_last_of('\n');
        const std::string_view line = trimmed(start == std::string_view::npos ? messages : messages.substr(start + 1));
        if (!line.empty() && !banner_or_progress(line)) return std::string(line);
        messages = start == std::string_view::npos ? std::string_view{} : trimmed(messages.substr(0, start));
    }
    return "";
}

std::vector<std::string> ghostscript_command(const std::string& file, unsigned width_pt, unsigned length_pt,
                                             unsigned x_dpi, unsigned y_dpi, bool grey, int first, int last) {
    std::vector<std::string> argv = {"gs",
                                     "-dSAFER",
                                     "-dBATCH",
                                     "-dNOPAUSE",
                                     "-dNOINTERPOLATE",
                                     grey ? "-sDEVICE=pgmraw" : "-sDEVICE=ppmraw",
                                     "-r" + std::to_string(x_dpi) + "x" + std::to_string(y_dpi),
                                     "-dDEVICEWIDTHPOINTS=" + std::to_string(width_pt),
                                     "-dDEVICEHEIGHTPOINTS=" + std::to_string(length_pt),
                                     "-dFIXEDMEDIA",
                                     "-dPDFFitPage",
                                     "-sstdout=%stderr",
                                     "-sOutputFile=%stdout"};
    if (first > 1) argv.push_back("-dFirstPage=" + std::to_string(first));
    if (last > 0) argv.push_back("-dLastPage=" + std::to_string(last));
    argv.push_back("-f");
    argv.push_back(file);
    return argv;
}

// What a document sent as a PDF is: empty when it is one (PDF's header in
// its first kilobyte, where PDF readers look for it), else its kind in
// words. Ghostscript would run a PostScript program under the PDF label.
std::string not_a_pdf(const char* path) {
    base::Input input = base::Input::open_file(path);
    std::string head(1024, '\0');
    head.resize(input.read(reinterpret_cast<std::uint8_t*>(head.data()), head.size()));
    if (head.find("%PDF-") != std::string::npos) return "";
    if (head.starts_with("%!") || head.starts_with("\x04%!")) return "a PostScript program";
    return "no PDF";
}

// Ghostscript renders the pages one after the other into a pipe, each read
// as it comes: a page at a time is held. It runs bounded (renderer.hpp);
// its failure (a damaged file) is told in its own words.
bool print_pdf(pappl_job_t* job, pappl_device_t* device, void* limits) {
    return run_callback(job, [&] {
        if (const std::string what = not_a_pdf(papplJobGetFilename(job)); !what.empty()) {
            base::fail(base::Message::not_pdf, {what});
        }
        const JobOptions options = options_of(job, 0);
        const pcl::PrinterProfile& printer = model_of_job(job);
        // The document's resolution (print_options.hpp).
        const unsigned dpi[2] = {static_cast<unsigned>(options->printer_resolution[0]),
                                 static_cast<unsigned>(options->printer_resolution[1])};
        const cups_page_header2_t& h = options->header;
        const int last = options->last_page == INT_MAX ? 0 : static_cast<int>(options->last_page);
        MessageFile messages;
        Renderer gs(ghostscript_command(papplJobGetFilename(job), h.PageSize[0], h.PageSize[1], dpi[0], dpi[1],
                                        options->print_color_mode == PAPPL_COLOR_MODE_MONOCHROME,
                                        static_cast<int>(options->first_page), last),
                    messages.fd(), limits != nullptr ? *static_cast<const RenderLimits*>(limits) : RenderLimits{},
                    [job, system = papplPrinterGetSystem(papplJobGetPrinter(job))] {
                        if (papplJobIsCanceled(job)) return RenderStop::cancelled;
                        return papplSystemIsRunning(system) ? RenderStop::none : RenderStop::server_stopped;
                    });
        base::Input pages = base::Input::adopt(gs.output(), "Ghostscript's output");
        AppJob state(job, device, printer, copies_of(job, *options));
        const pcl::Sheet sheet{h.PageSize[0], h.PageSize[1], 0, 0, h.PageSize[0], h.PageSize[1]};
        try {
            // Ghostscript says how many pages it renders before the first.
            if (pages.peek() >= 0) {
                if (const std::optional<int> count = pages_announced(messages.head())) {
                    papplJobSetImpressions(job, *count);
                }
                print_images(job, state, *options, sheet, pages, false, [&] { gs.page_read(); });
            }
        } catch (const base::Failure& e) {
            // A page cut short is Ghostscript's end, when it ended badly.
            if (e.kind() == base::FailureKind::stopped) throw;
            pages.close();
            gs.finish(messages.last_line());
            throw;
        }
        pages.close();
        gs.finish(messages.last_line());
        // Ghostscript ends well on a document it cannot read (a damaged or
        // encrypted PDF), having made no page.
        if (state.pcl_job().pages() == 0) {
            base::fail(messages.tail().find("password") != std::string::npos ? base::Message::pdf_needs_password
                                                                              : base::Message::pdf_no_page);
        }
        state.close();
    });
}

namespace {

// The size a JPEG file declares in its frame header (SOF0 to SOF15, but
// DHT, JPG and DAC); none when it declares none in its first 64 KB.
std::optional<std::pair<int, int>> jpeg_size(const char* path) {
    base::Input input = base::Input::open_file(path);
    std::vector<std::uint8_t> head(65536);
    head.resize(input.read(head.data(), head.size()));
    for (std::size_t at = 2; at + 9 < head.size();) {
        if (head[at] != 0xff) return std::nullopt;
        const std::uint8_t marker = head[at + 1];
        const std::size_t length = static_cast<std::size_t>(head[at + 2] << 8 | head[at + 3]);
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
            return std::make_pair(head[at + 7] << 8 | head[at + 8], head[at + 5] << 8 | head[at + 6]);
        }
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace

// Whether the printers print documents of `format` (PAPPL's own formats and
// the program's filters').
bool printable(const char* format) {
    static constexpr const char* kFormats[] = {"image/pwg-raster", "image/urf", "image/jpeg", "image/png", kPdfType,
                                               kPclType, kPclTypeLowerCase};
    for (const char* f : kFormats) {
        if (std::strcmp(format, f) == 0) return true;
    }
    for (const char* f : kPnmTypes) {
        if (std::strcmp(format, f) == 0) return true;
    }
    return false;
}

void say_why_it_cannot_print(pappl_job_t* job) {
    const char* format = papplJobGetFormat(job);
    const char* file = papplJobGetFilename(job);
    if (format == nullptr || file == nullptr) return;
    if (!printable(format)) {
        papplJobSetMessage(job, "%s", base::text_of(base::Message::format_not_printed, {format}).c_str());
        return;
    }
    if (std::strcmp(format, "image/jpeg") != 0) return;
    int max_width = 0, max_height = 0;
    const std::size_t max_bytes =
        papplSystemGetMaxImageSize(papplPrinterGetSystem(papplJobGetPrinter(job)), &max_width, &max_height);
    try {
        const auto size = jpeg_size(file);
        if (!size || (size->first <= max_width && size->second <= max_height &&
                      std::size_t{3} * static_cast<std::size_t>(size->first) * static_cast<std::size_t>(size->second) <=
                          max_bytes)) {
            return;
        }
        papplJobSetMessage(job, "%s",
                           base::text_of(base::Message::jpeg_too_large,
                                         {std::to_string(size->first), std::to_string(size->second),
                                          std::to_string(max_width), std::to_string(max_height),
                                          std::to_string(max_bytes >> 20)})
                               .c_str());
    } catch (const base::Failure&) {
        // An unreadable file: PAPPL says so itself.
    }
}

bool print_pcl(pappl_job_t* job, pappl_device_t* device, void*) { return send_pcl_file(job, nullptr, device); }

bool send_pcl_file(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
    return run_callback(job, [&] {
        base::Input input = base::Input::open_file(papplJobGetFilename(job));
        device_reached(job);
        DeviceSink sink(device);
        std::vector<std::uint8_t> chunk(std::size_t{1} << 16);
        bool cancelled = false;
        std::size_t got;
        while (!cancelled && (got = input.read(chunk.data(), chunk.size())) > 0) {
            cancelled = papplJobIsCanceled(job);
            sink.write(chunk.data(), got);
        }
        if (cancelled) {
            base::Output out(sink);
            pcl::write_cut_job_end(out, model_of_job(job));
            out.flush();
        }
        sink.flush();
    });
}

}  // namespace app
