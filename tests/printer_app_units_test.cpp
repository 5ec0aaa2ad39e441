// Units of the printer application that need no server: the state file, the
// job gate in a PAPPL system of the test's own, the bounded renderer, the
// drivers, the log's formatting and the documents' readers.
#include <gtest/gtest.h>

#include "support/app_fixture.hpp"

namespace {

using namespace app_test;

// The state file's seal: what is loaded of a file, and what is refused.
TEST(PrinterAppState, OnlyAWholeStateIsLoaded) {
    const std::string text = "DNSSDName x\n<Printer 1 colour>\nDriverName pcl5c\n</Printer>\n";
    const std::string sealed = app::sealed_state(text);
    std::string changed = sealed;
    changed[20] = 'X';
    const struct {
        const char* name;
        std::string bytes;
        std::optional<std::string> loaded;
    } cases[] = {
        {"sealed", sealed, text},
        {"cut short", sealed.substr(0, sealed.size() - 5), std::nullopt},
        {"cut before its seal: the state is whole", sealed.substr(0, text.size()), text},
        {"a byte changed", changed, std::nullopt},
        {"empty", "", std::nullopt},
        {"from before seals", text, text},
        {"from before seals, cut in a printer", text.substr(0, text.size() - 11), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(app::unsealed_state(c.bytes), c.loaded) << c.name;
}

// A system of PAPPL's own in this process, not running, with one printer
// of the PCL 5c driver whose number is `printer_id`, its device a folder;
// its folder and log named after `name`. Deleted with the folder.
class InProcessSystem {
public:
    InProcessSystem(const std::string& name, int printer_id)
        : dir_(fs::temp_directory_path() / ("pclraster-" + name + "-" + std::to_string(::getpid()))) {
        fs::create_directories(dir_ / "out");
        system_ = papplSystemCreate(PAPPL_SOPTIONS_NONE, name.c_str(), 0, nullptr, dir_.c_str(), log().c_str(),
                                    PAPPL_LOGLEVEL_DEBUG, nullptr, false);
        if (system_ == nullptr) return;
        const std::span<pappl_pr_driver_t> drivers = app::drivers();
        papplSystemSetPrinterDrivers(system_, static_cast<int>(drivers.size()), drivers.data(), nullptr, nullptr,
                                     app::fill_driver, nullptr);
        printer_ = papplPrinterCreate(system_, printer_id, name.c_str(), "pcl5c", "MFG:HP;CMD:PCL;",
                                      ("file://" + (dir_ / "out").string() + "/").c_str());
    }
    InProcessSystem(const InProcessSystem&) = delete;
    InProcessSystem& operator=(const InProcessSystem&) = delete;
    ~InProcessSystem() {
        if (system_ != nullptr) papplSystemDelete(system_);
        fs::remove_all(dir_);
    }
    pappl_printer_t* printer() const { return printer_; }
    fs::path log() const { return dir_ / "log"; }
    // A job of a PCL file (a reset) named `name`.
    pappl_job_t* pcl_job(const std::string& name) const {
        const fs::path file = dir_ / (name + ".pcl");
        std::ofstream(file) << "\033E";
        return papplJobCreateWithFile(printer_, "test", "application/vnd.hp-PCL", name.c_str(), 0, nullptr,
                                      file.c_str());
    }

private:
    fs::path dir_;
    pappl_system_t* system_ = nullptr;
    pappl_printer_t* printer_ = nullptr;
};

// A job waits for its printer's turn: PAPPL's own job thread, started for
// a job of a printer whose gate is held, starts nothing until the gate is
// let go. The system not running, its job ends without opening the
// device; the printer's number is not its job's.
TEST(PrinterAppGate, AJobWaitsForItsPrintersTurn) {
    ASSERT_EQ(app::takeovers_not_standing(), "");
    const int printer_id = 7;
    const InProcessSystem in_process("gate", printer_id);
    ASSERT_NE(in_process.printer(), nullptr);
    const fs::path log = in_process.log();
    const auto log_says = [&](const std::string& words) { return read_file(log).find(words) != std::string::npos; };
    const auto wait_for = [&](const std::string& words) {
        for (int i = 0; i < 100 && !log_says(words); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return log_says(words);
    };
    {
        const std::lock_guard turn(app::printer_gate(printer_id));
        pappl_job_t* job = in_process.pcl_job("waits");
        ASSERT_NE(job, nullptr);
        ASSERT_NE(papplJobGetID(job), printer_id);
        EXPECT_TRUE(wait_for("Starting job " + std::to_string(papplJobGetID(job))));  // its thread made
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_FALSE(log_says("Starting print job.")) << "the job started while its printer's turn was taken";
    }
    EXPECT_TRUE(wait_for("Starting print job.")) << "the job did not start in its turn";
    EXPECT_TRUE(wait_for("job-impressions-completed"));
}

// A job that is no longer waiting to print when its turn comes (held while
// it waited) is left alone: its processing does not run.
TEST(PrinterAppGate, AJobNoLongerWaitingIsLeftAlone) {
    ASSERT_EQ(app::takeovers_not_standing(), "");
    const InProcessSystem in_process("left", 3);
    ASSERT_NE(in_process.printer(), nullptr);
    // The printer paused: PAPPL starts none of its jobs, which are printed
    // here, in their turns.
    papplPrinterPause(in_process.printer());
    papplPrinterSetMaxActiveJobs(in_process.printer(), 0);  // both jobs at once
    pappl_job_t* held = in_process.pcl_job("held");
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(papplJobHold(held, "test", "indefinite", 0));
    bool ran = false;
    bool left = false;
    app::process_in_turn(
        held, [&] { ran = true; }, [&] { left = true; });
    EXPECT_FALSE(ran) << "a held job was processed in its turn";
    EXPECT_TRUE(left);
    pappl_job_t* waiting = in_process.pcl_job("waiting");
    ASSERT_NE(waiting, nullptr);
    app::process_in_turn(waiting, [&] {
        ran = true;
        EXPECT_EQ(app::job_in_turn(), papplJobGetID(waiting));
    });
    EXPECT_TRUE(ran) << "a waiting job was not processed in its turn";
    EXPECT_EQ(app::job_in_turn(), 0);
    // Ended, as PAPPL frees only ended jobs whole.
    papplJobCancel(held);
    papplJobCancel(waiting);
}

// Ghostscript, bounded: a renderer that spins is stopped at its page's
// share of the processor, one asked to stop (the job's cancel, the
// server's stop) is ended at once, and each end says why.
TEST(PrinterAppRenderer, ARendererEndsSayingWhy) {
    const test_support::TempFolder dir("renderer");
    const int messages = ::open((dir / "messages").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(messages, 0);
    const struct {
        const char* name;
        std::vector<std::string> argv;
        app::RenderStop stop;
        std::string last_words;
        std::string refusal;  // empty: it ends well
    } cases[] = {
        {"a program that ends well", {"true"}, app::RenderStop::none, "", ""},
        {"a program that fails, in its words",
         {"sh", "-c", "exit 3"},
         app::RenderStop::none,
         "Unrecoverable error",
         "Ghostscript could not render the document: Unrecoverable error"},
        {"a loop, at its page's time",
         {"sh", "-c", "while :; do :; done"},
         app::RenderStop::none,
         "",
         "Ghostscript took more than 1 seconds of the processor a page: the document is stopped "
         "(render-page-seconds)"},
        {"a cancel", {"sleep", "60"}, app::RenderStop::cancelled, "", "the job was cancelled"},
        {"the server's stop",
         {"sleep", "60"},
         app::RenderStop::server_stopped,
         "",
         "the server stopped while Ghostscript rendered the document"},
    };
    for (const auto& c : cases) {
        std::atomic<bool> asked{false};
        std::string refusal;
        try {
            app::Renderer renderer(c.argv, messages, app::RenderLimits{256, 1},
                                   [&] { return asked ? c.stop : app::RenderStop::none; });
            asked = true;
            renderer.finish(c.last_words);
        } catch (const base::Failure& e) {
            refusal = e.what();
        }
        EXPECT_EQ(refusal, c.refusal) << c.name;
    }
    ::close(messages);
}

// Each driver lists its resolutions lowest first, as IPP lists them, its
// default among them.
TEST(PrinterAppDrivers, ResolutionsAreListedLowestFirst) {
    for (const char* driver : {"pcl5c", "paintjet_xl"}) {
        pappl_pr_driver_data_t data{};
        ipp_t* attributes = nullptr;
        ASSERT_TRUE(app::fill_driver(nullptr, driver, "file:///dev/null", "", &data, &attributes, nullptr)) << driver;
        ASSERT_GT(data.num_resolution, 0) << driver;
        bool has_default = false;
        for (int i = 0; i < data.num_resolution; ++i) {
            if (i > 0) {
                EXPECT_LT(data.x_resolution[i - 1], data.x_resolution[i]) << driver;
            }
            has_default = has_default || data.x_resolution[i] == data.x_default;
        }
        EXPECT_TRUE(has_default) << driver;
        ippDelete(attributes);
    }
}

// Who may administer: root, the user the server runs as (the service's
// own, not root), and members of the administrators' group; no one else.
TEST(PrinterAppAdministration, RootTheServersUserAndItsGroupAdminister) {
    const uid_t server = 4321;  // a server run by a user of its own
    EXPECT_TRUE(app::may_administer(0, 0, server, "no-such-group"));
    EXPECT_TRUE(app::may_administer(server, server, server, "no-such-group"));
    EXPECT_FALSE(app::may_administer(server + 1, server + 1, server, "no-such-group"));
    // A member of the group by their primary group.
    if (const group* root_group = ::getgrgid(0)) {
        EXPECT_TRUE(app::may_administer(server + 1, 0, server, root_group->gr_name));
    }
}

// A USB printer is added with the driver its IEEE 1284 device ID names.
TEST(PrinterAppDrivers, AUsbPrinterIsKnownByItsDeviceId) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"MFG:Hewlett-Packard;MDL:PaintJet XL;CMD:PCL;", "paintjet_xl"},
        {"MANUFACTURER:HP;MODEL:HP Color LaserJet 5M;COMMAND SET:PJL,PCL,POSTSCRIPT;", "pcl5c"},
        {"MFG:HP;MDL:DeskJet 1200C;CMD:PCL,PJL,HPGL;", "pcl5c"},
        {"MFG:Acme;MDL:Label 1;CMD:ZPL;", nullptr},
        {"", nullptr},
    };
    for (const auto& [id, driver] : cases) {
        const char* found = app::driver_for_device_id(id);
        EXPECT_STREQ(found, driver) << id;
    }
    // Each model's own device ID finds its driver; a panel message goes in
    // PJL, which only a wrapped job carries; envelopes need an envelope
    // tray.
    for (const pcl::PrinterProfile* model : pcl::kPrinterModels) {
        EXPECT_STREQ(app::driver_for_device_id(model->device_id), model->driver_name) << model->model_name;
        EXPECT_TRUE(!model->has_panel || model->wraps_job) << model->model_name;
        bool envelope_tray = false;
        for (const pcl::MediaChoice& tray : model->trays)
            envelope_tray = envelope_tray || std::string(tray.ipp_name) == "envelope";
        EXPECT_EQ(model->takes_envelopes, envelope_tray) << model->model_name;
        EXPECT_GT(model->pages_per_minute, 0) << model->model_name;
    }
}

namespace {

std::string log_text(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::string text = app::log_text(format, arguments);
    va_end(arguments);
    return text;
}

}  // namespace

// A log message as PAPPL means it to read: numbers whole, strings with
// their control characters and quotes escaped, every '%' doubled for
// PAPPL to copy.
TEST(PrinterAppLog, MessagesAreFormattedWhole) {
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"a port", log_text("Listening on '%s:%d'.", "localhost", 8000), "Listening on 'localhost:8000'."},
        {"widths and sizes", log_text("%5d|%-4u|%ld|%lld|%x|%03d", 42, 7U, 123456789L, 1LL << 40, 255, 9),
         "   42|7   |123456789|1099511627776|ff|009"},
        {"widths from arguments", log_text("%*d|%.*s", 4, 12, 2, "abc"), "  12|abc"},
        {"reals", log_text("%.2f %g", 3.14159, 0.5), "3.14 0.5"},
        {"a string's quotes and control characters", log_text("name %s", "it's \"x\"\n\t\\\x01"),
         "name it\\'s \\\"x\\\"\\n\\t\\\\\\001"},
        {"no string", log_text("%s", static_cast<const char*>(nullptr)), "(null)"},
        {"a character", log_text("[%c]", 'z'), "[z]"},
        {"per cent signs", log_text("100%% of %s", "50%"), "100%% of 50%%"},
        {"an unknown conversion", log_text("%q"), "%%q"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
}

// Documents sent without a type are known by their first bytes; PDF
// renders whole sheets at the job's resolution; a panel message keeps to
// printable ASCII; the test page has the eight colours alone.
// PNG images of each colour type come out as 8-bit grey or RGB, what is
// transparent white; a cancel stops the reading.
TEST(PrinterAppDocuments, PngImagesAreReadAsGreyOrRgbOnWhite) {
    const auto s = [](std::initializer_list<int> bytes) {
        std::string out;
        for (int b : bytes) out.push_back(static_cast<char>(b));
        return out;
    };
    const std::string palette = test_support::png_chunk("PLTE", s({255, 0, 0, 0, 0, 255}));
    const struct {
        const char* name;
        std::string png;
        int depth;
        std::vector<std::uint8_t> pixels;
    } cases[] = {
        {"8-bit grey", test_support::png_image(2, 1, 8, 0, s({0, 255}), 2), 1, {0, 255}},
        {"1-bit grey", test_support::png_image(4, 2, 1, 0, s({0xa0, 0x50}), 1), 1, {255, 0, 255, 0, 0, 255, 0, 255}},
        {"16-bit grey", test_support::png_image(2, 1, 16, 0, s({0xff, 0xff, 0x80, 0x00}), 4), 1, {255, 128}},
        {"a palette", test_support::png_image(2, 1, 8, 3, s({0, 1}), 2, palette), 3, {255, 0, 0, 0, 0, 255}},
        {"a palette, its first colour transparent",
         test_support::png_image(2, 1, 8, 3, s({0, 1}), 2, palette + test_support::png_chunk("tRNS", s({0}))),
         3,
         {255, 255, 255, 0, 0, 255}},
        {"RGB with alpha",
         test_support::png_image(2, 1, 8, 6, s({0, 0, 0, 0, 0, 0, 0, 255}), 8),
         3,
         {255, 255, 255, 0, 0, 0}},
        {"grey with alpha", test_support::png_image(2, 1, 8, 4, s({0, 0, 0, 255}), 4), 1, {255, 0}},
        {"grey with half alpha", test_support::png_image(1, 1, 8, 4, s({0, 128}), 2), 1, {127}},
        {"16-bit grey with alpha", test_support::png_image(2, 1, 16, 4, s({0, 0, 0, 0, 0, 0, 0xff, 0xff}), 8), 1,
         {255, 0}},
        {"16-bit RGB with alpha",
         test_support::png_image(2, 1, 16, 6, s({0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0, 0, 0, 0xff, 0xff}), 16), 3,
         {255, 255, 255, 255, 0, 0}},
        {"16-bit grey, its first level transparent",
         test_support::png_image(2, 1, 16, 0, s({0, 0, 0x80, 0}), 4, test_support::png_chunk("tRNS", s({0, 0}))), 1,
         {255, 128}},
        // Adam7's passes of a 2 x 2 image: (0,0) in the first, (1,0) in the
        // sixth, the second row in the seventh.
        {"interlaced", test_support::png_of_filtered(2, 2, 8, 0, s({0, 10, 0, 20, 0, 30, 40}), "", true), 1,
         {10, 20, 30, 40}},
    };
    const app::ImageLimits limits{16384, 16384, std::size_t{1} << 30};
    const test_support::TempFolder dir("png-kinds");
    const auto never = [](void*) { return false; };
    for (const auto& c : cases) {
        const app::PngImage image = app::read_png(dir.write("image.png", c.png), limits, never, nullptr);
        EXPECT_EQ(image.depth, c.depth) << c.name;
        EXPECT_EQ(image.pixels, c.pixels) << c.name;
    }
    const fs::path path = dir.write("image.png", cases[0].png);
    try {
        app::read_png(
            path, limits, [](void*) { return true; }, nullptr);
        ADD_FAILURE() << "a cancelled reading went on";
    } catch (const base::Failure& e) {
        EXPECT_EQ(e.kind(), base::FailureKind::stopped);
    }
    try {
        app::read_png(path, {1, 1, 100}, never, nullptr);
        ADD_FAILURE() << "an image past the limits was read";
    } catch (const base::Failure& e) {
        EXPECT_STREQ(e.what(), "a PNG image of 2 x 1 pixels; the printer takes images of up to 1 x 1 pixels and 0 MB");
    }
}

TEST(PrinterAppDocuments, TypesCommandsMessagesAndTheTestPage) {
    const auto type = [](const std::string& header) {
        const char* t =
            app::type_of_document(reinterpret_cast<const unsigned char*>(header.data()), header.size(), nullptr);
        return std::string(t != nullptr ? t : "");
    };
    EXPECT_EQ(type("P6\n2 2\n255\n"), "image/x-portable-pixmap");
    EXPECT_EQ(type("P3 2 2 255"), "image/x-portable-pixmap");
    EXPECT_EQ(type("P5\n"), "image/x-portable-graymap");
    EXPECT_EQ(type("P4#c\n"), "image/x-portable-bitmap");
    EXPECT_EQ(type("\033E\033*r1A"), "application/vnd.hp-PCL");
    EXPECT_EQ(type("\033%-12345X@PJL"), "application/vnd.hp-PCL");
    EXPECT_EQ(type("P7\n"), "");
    EXPECT_EQ(type("Hello"), "");
    EXPECT_EQ(type("P"), "");

    const std::vector<std::string> gs = app::ghostscript_command("a.pdf", 612, 792, 600, 600, false, 2, 3);
    const std::vector<std::string> expected = {"gs",
                                               "-dSAFER",
                                               "-dBATCH",
                                               "-dNOPAUSE",
                                               "-dNOINTERPOLATE",
                                               "-sDEVICE=ppmraw",
                                               "-r600x600",
                                               "-dDEVICEWIDTHPOINTS=612",
                                               "-dDEVICEHEIGHTPOINTS=792",
                                               "-dFIXEDMEDIA",
                                               "-dPDFFitPage",
                                               "-sstdout=%stderr",
                                               "-sOutputFile=%stdout",
                                               "-dFirstPage=2",
                                               "-dLastPage=3",
                                               "-f",
                                               "a.pdf"};
    EXPECT_EQ(gs, expected);
    EXPECT_EQ(app::ghostscript_command("a.pdf", 595, 842, 300, 300, true, 1, 0)[5], "-sDEVICE=pgmraw");

    // Ghostscript's messages: how many pages it renders, and its last words
    // past its banner and its progress.
    const std::string banner =
        "GPL Ghostscript 10.00.0 (2022-09-21)\nCopyright (C) 2022 Artifex Software, Inc.  All rights reserved.\n"
        "This software is supplied under the GNU AGPLv3 and comes with NO WARRANTY:\n"
        "see the file COPYING for details.\n";
    EXPECT_EQ(app::pages_announced(banner + "Processing pages 1 through 17.\nPage 1\n"), 17);
    EXPECT_EQ(app::pages_announced(banner + "Processing pages 2 through 3.\n"), 2);
    EXPECT_EQ(app::pages_announced(banner), std::nullopt);
    EXPECT_EQ(app::pages_announced("Processing pages 3 through 2.\n"), std::nullopt);
    EXPECT_EQ(app::last_words(banner + "Processing pages 1 through 3.\nPage 1\nPage 2\n"), "");
    EXPECT_EQ(app::last_words(banner + "Processing pages 1 through 3.\nPage 1\n   **** Error: bad xref\nPage 2\n"),
              "**** Error: bad xref");
    EXPECT_EQ(app::last_words(banner + "No pages will be processed (FirstPage > LastPage).\n"),
              "No pages will be processed (FirstPage > LastPage).");
    EXPECT_EQ(app::last_words("Page 12 of the manual\n"), "Page 12 of the manual");

    const std::vector<std::uint8_t> message = pcl::panel_message("Load \"A4\"\n\xc3\xa9 now");
    EXPECT_EQ(std::string(message.begin(), message.end()),
              "\033%-12345X@PJL\r\n@PJL RDYMSG DISPLAY=\"Load A4 now\"\r\n\033%-12345X");

    // The test page: a PDF that says what it was printed with, its frame on
    // the printable area's edges, and the eight colours.
    app::TestPageFacts facts;
    facts.printer = "office (2nd floor)";
    facts.driver = "HP PCL 5c colour printer (pcl5c)";
    facts.media = "Letter, Automatic, Plain paper";
    facts.resolution = "600 dpi";
    facts.date = "2027-01-03 07:30 UTC";
    const std::string pdf = app::test_page_pdf(facts);
    ASSERT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0U);
    for (const char* said : {"(Printer: office \\(2nd floor\\))", "(Driver: HP PCL 5c colour printer \\(pcl5c\\))",
                             "(Media: Letter, Automatic, Plain paper)", "(Resolution: 600 dpi)",
                             "(Printed: 2027-01-03 07:30 UTC)", "(4 point: "}) {
        EXPECT_NE(pdf.find(said), std::string::npos) << said << "\n" << pdf;
    }
    if (::access("/usr/bin/gs", X_OK) != 0) GTEST_SKIP() << "the page's drawing needs Ghostscript";
    test_support::RunOptions input;
    input.input = pdf;
    const test_support::RunResult drawn = test_support::run_program(
        "/usr/bin/gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r72", "-sOutputFile=-", "-"},
        input);
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    // Ghostscript's header has a comment line before the size.
    const std::string size_line = "\n612 792\n255\n";
    const std::size_t pixels = drawn.out.find(size_line);
    ASSERT_NE(pixels, std::string::npos) << drawn.out.substr(0, 64);
    ASSERT_EQ(drawn.out.size() - pixels - size_line.size(), std::size_t{612} * 792 * 3);
    const auto pixel = [&](int x, int y) {
        const std::size_t at =
            pixels + size_line.size() + (static_cast<std::size_t>(y) * 612 + static_cast<std::size_t>(x)) * 3;
        return unsigned{static_cast<unsigned char>(drawn.out[at])} << 16 |
               unsigned{static_cast<unsigned char>(drawn.out[at + 1])} << 8 |
               static_cast<unsigned char>(drawn.out[at + 2]);
    };
    std::set<unsigned> colours;
    for (int y = 0; y < 792; ++y) {
        for (int x = 0; x < 612; ++x) colours.insert(pixel(x, y));
    }
    for (const unsigned colour : {0x000000U, 0xff0000U, 0x00ff00U, 0x0000ffU, 0x00ffffU, 0xff00ffU, 0xffff00U}) {
        EXPECT_EQ(colours.count(colour), 1U) << std::hex << colour;
    }
    // The frame on the printable area's edges (a quarter inch in), white
    // outside it.
    EXPECT_EQ(pixel(18, 396), 0x000000U);
    EXPECT_EQ(pixel(16, 396), 0xffffffU);
    EXPECT_EQ(pixel(306, 773), 0x000000U);
}

}  // namespace
