// A job's life in the printer application: cancelled, refused with its reason,
// waiting for a device, cut by the server's death, its printer deleted under
// it, its device unusable.
#include <gtest/gtest.h>

#include "support/app_fixture.hpp"

namespace {

using namespace app_test;

// A client streams a raster and the job is cancelled in the middle of its
// second page: the page sent whole stays, the job is closed as the filter
// closes it, and the server prints the next job.
TEST_F(PrinterApp, ACancelledJobIsClosedAndTheServerGoesOn) {
    const unsigned letter[2] = {612, 792};
    const std::string stream = test_support::raster_stream(
        {sheet_page(1275, 1650, 150, letter, false), sheet_page(1275, 1650, 150, letter, false)},
        CUPS_RASTER_WRITE_PWG);
    http_t* http =
        httpConnect2("localhost", server_->port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
    ASSERT_NE(http, nullptr);
    const std::string uri = server_->printer_uri(kPcl5c);
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "test");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, "cancelled");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, "image/pwg-raster");
    const std::string resource = "/ipp/print/" + kPcl5c;
    ASSERT_EQ(cupsSendRequest(http, request, resource.c_str(), CUPS_LENGTH_VARIABLE), HTTP_STATUS_CONTINUE);
    // The first page and a half, then wait for the job to be printing.
    const std::size_t part = stream.size() * 3 / 4;
    for (std::size_t at = 0; at < part; at += 65536) {
        ASSERT_EQ(cupsWriteRequestData(http, stream.data() + at, std::min<std::size_t>(65536, part - at)),
                  HTTP_STATUS_CONTINUE);
    }
    const auto job_state = [&](int* id) {
        ipp_t* get = ippNewRequest(IPP_OP_GET_JOBS);
        ippAddString(get, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
        ippAddString(get, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
        static const char* const kWanted[] = {"job-id", "job-state"};
        ippAddStrings(get, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kWanted);
        http_t* other =
            httpConnect2("localhost", server_->port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
        ipp_t* response = cupsDoRequest(other, get, "/ipp/print/colour");
        ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
        const int state = a != nullptr ? ippGetInteger(a, 0) : 0;
        if (ipp_attribute_t* i = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER); i != nullptr && id) {
            *id = ippGetInteger(i, 0);
        }
        ippDelete(response);
        httpClose(other);
        return state;
    };
    int id = 0;
    for (int i = 0; i < 200 && job_state(&id) != IPP_JSTATE_PROCESSING; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GT(id, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ipp_t* cancel = ippNewRequest(IPP_OP_CANCEL_JOB);
    ippAddString(cancel, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddInteger(cancel, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    ippAddString(cancel, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "test");
    http_t* other =
        httpConnect2("localhost", server_->port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
    ippDelete(cupsDoRequest(other, cancel, resource.c_str()));
    EXPECT_EQ(cupsLastError(), IPP_STATUS_OK) << cupsLastErrorString();
    httpClose(other);
    // The rest of the stream, as a client still sending would.
    cupsWriteRequestData(http, stream.data() + part, stream.size() - part);
    ippDelete(cupsGetResponse(http, resource.c_str()));
    ippDelete(request);
    httpClose(http);
    for (int i = 0; i < 200 && job_state(nullptr) != IPP_JSTATE_CANCELED; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(job_state(nullptr), IPP_JSTATE_CANCELED) << server_->why();

    const std::string job = server_->output("cancelled");
    EXPECT_TRUE(ends_with(job, "\033E\033%-12345X")) << "the job is not closed";
    const std::vector<std::string> pages = test_support::images_of(decode(job));
    EXPECT_EQ(pages.size(), 1U);
    EXPECT_TRUE(server_->alive());
    const std::string next = print(kPcl5c, file("next.pwg", stream), "next");
    EXPECT_EQ(test_support::images_of(decode(next)).size(), 2U);
}

// A client that goes before its document's announced length came: the
// job is aborted saying so, never printed as if whole.
TEST_F(PrinterApp, ADocumentCutShortIsNeverPrintedAsWhole) {
    // The request's bytes, written by libcups into memory.
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, server_->printer_uri(kPcl5c).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "u");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, "application/vnd.hp-PCL");
    std::string bytes;
    ippSetState(request, IPP_STATE_IDLE);
    ippWriteIO(
        &bytes,
        [](void* context, ipp_uchar_t* data, size_t n) -> ssize_t {
            static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), n);
            return static_cast<ssize_t>(n);
        },
        1, nullptr, request);
    ippDelete(request);
    const std::string document = "\033E" + std::string(5000, 'x');
    const std::string head = "POST /ipp/print/" + kPcl5c +
                             " HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/ipp\r\nContent-Length: " +
                             std::to_string(bytes.size() + document.size() + 100000) + "\r\n\r\n";
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(server_->port()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const std::string sent = head + bytes + document;
    ASSERT_EQ(::write(fd, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    ::close(fd);
    const std::string test = test_support::ipp_test(
        "Aborted, saying why", "Get-Job-Attributes",
        "\tATTR integer job-id 1\n\tDELAY 0.1\n\tEXPECT job-state WITH-VALUE 8 REPEAT-NO-MATCH REPEAT-LIMIT 100\n"
        "\tEXPECT job-state-message WITH-VALUE \"the client's document ended before the length it announced came\"");
    const RunResult r = test_support::ipptool(*server_, test, {"-t"}, server_->printer_uri(kPcl5c));
    EXPECT_EQ(r.status, 0) << r.out;
}

// A job that cannot print is aborted, never called printed, and says why
// in its job-state-message: a PDF Ghostscript makes no page of (it ends
// well), damaged or encrypted, an image cut short, damaged and oversized PNG images
// (read by the application, which never loops on them), a 1-bit PWG page
// (PAPPL hands on its lines as they came), a raster the client cut short
// in a page or in its header (aborted as soon as the stream ends, saying
// which page), and a printer
// whose device takes nothing (a FIFO, which PAPPL opens as no file at
// all).
TEST_F(PrinterApp, JobsThatCannotPrintAreAbortedWithTheirReason) {
    if (!have_ghostscript()) GTEST_SKIP() << kNoGhostscript;
    ASSERT_EQ(::mkfifo((server_->dir() / "out" / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(server_
                  ->command({"add", "-d", "fifo", "-m", "pcl5c", "-v",
                             "file://" + (server_->dir() / "out" / "fifo").string()})
                  .status,
              0);
    const std::string small = read_file(fs::path(PCLRASTER_SOURCE_DIR) / "examples/sample.ppm");
    std::vector<std::uint8_t> rgb(200 * 100 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7 % 251);
    const std::string png = test_support::png_of(200, 100, rgb);
    const unsigned letter[2] = {612, 792};
    RasterPage black{1280, 1650, CUPS_CSPACE_K, 1, 0, std::vector<std::uint8_t>(1280 / 8 * 1650, 0x0f)};
    black.resolution = 150;
    const std::string one_bit = test_support::raster_stream({black}, CUPS_RASTER_WRITE_PWG);
    // Two pages that say so: a PWG header's first integer is its
    // TotalPageCount.
    const RasterPage page = sheet_page(1275, 1650, 150, letter, false, 2);
    const std::string one_page = test_support::raster_stream({page}, CUPS_RASTER_WRITE_PWG);
    const std::string two_pages = test_support::raster_stream({page, page}, CUPS_RASTER_WRITE_PWG);
    std::string random(4000, '\0');
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 2654435761U) >> 13);
    const std::string locked = (server_->dir() / "locked-made.pdf").string();
    const RunResult made = test_support::run_program(
        "/usr/bin/gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-sOwnerPassword=owner",
                        "-sUserPassword=user", "-sOutputFile=" + locked, pdf("to-lock", 1)});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string locked_pdf = read_file(locked);
    // Each message as the program words it; where it quotes a library's
    // reason (Ghostscript's, libpng's), which varies with its version, the
    // program's own words before it (an ipptool /pattern/).
    const struct {
        const char* name;
        std::string printer;
        std::string file;
        std::string bytes;
        std::string message;
        std::string format = "";  // as ipptool guesses it, unless given
    } cases[] = {
        {"a PDF of no page", kPcl5c, "garbage.pdf", "%PDF-1.4\ngarbage garbage\n",
         "the PDF has no page that can be printed: it is damaged or empty"},
        {"a PDF with a password", kPcl5c, "locked.pdf", locked_pdf,
         "the PDF is encrypted: it cannot be printed without its password"},
        {"a PostScript program sent as what it is", kPcl5c, "loop.ps", "%!PS\n{ 1 pop } loop\n",
         "/^the printer takes no document of the type application/postscript /"},
        {"a PostScript program sent as a PDF", kPcl5c, "loop.pdf", "%!PS\n{ 1 pop } loop\n",
         "the document is a PostScript program, not the PDF it is sent as", "application/pdf"},
        {"an image cut short", kPcl5c, "cut.ppm", small.substr(0, small.size() / 2),
         "truncated image: the raster ends before the last row"},
        {"a device that is no file", "fifo", "small.ppm", small,
         "the job cannot print on its printer's device: " + (server_->dir() / "out" / "fifo").string() +
             " is no file, folder or printer port"},
        {"a 1-bit PWG page", kPcl5c, "one-bit.pwg", one_bit, "page 1 of 1 bits a colour; the driver takes 8"},
        {"a PWG raster cut short", kPcl5c, "cut.pwg", two_pages.substr(0, two_pages.size() * 3 / 4),
         "page 2: the raster stream ends before the page's last line"},
        {"a PWG raster cut in a page header", kPcl5c, "cut-header.pwg", two_pages.substr(0, one_page.size() + 1000),
         "the raster stream ends after page 1 of the 2 it announces"},
        {"random bytes sent as a PWG raster", kPcl5c, "random.pwg", random,
         "the document is no PWG or Apple raster: it does not begin as one", "image/pwg-raster"},
        {"a PWG raster's sync word alone", kPcl5c, "sync.pwg", one_page.substr(0, 4) + random.substr(0, 100),
         "page 1: a page header the raster library cannot read", "image/pwg-raster"},
        {"a PNG cut short", kPcl5c, "cut.png", png.substr(0, png.size() / 2),
         "not a PNG image that can be printed: the file ends before the image does"},
        {"a PNG of random bytes", kPcl5c, "random.png", png.substr(0, 8) + random,
         "/^not a PNG image that can be printed: ./"},
        {"a PNG of 0 x 0 pixels", kPcl5c, "empty.png", png_header(0, 0) + test_support::png_chunk("IEND", ""),
         "/^not a PNG image that can be printed: ./"},
        {"a JPEG of a huge declared size", kPcl5c, "huge.jpg",
         std::string("\xff\xd8\xff\xc0\x00\x11\x08\xea\x60\xea\x60\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00"
                     "\xff\xd9",
                     23),
         "a JPEG image of 60000 x 60000 pixels; the printer takes images of up to 16384 x 16384 pixels and 1024 MB",
         "image/jpeg"},
        {"a PNG of a huge declared size", kPcl5c, "huge.png",
         png_header(100000, 100000) + test_support::png_chunk("IDAT", "\x78\x01") + test_support::png_chunk("IEND", ""),
         "a PNG image of 100000 x 100000 pixels; the printer takes images of up to 16384 x 16384 pixels and 1024 MB"},
    };
    for (const auto& c : cases) {
        const std::string job = "\tATTR integer job-id $job-id\n";
        const std::string test =
            test_support::ipp_test("Print-Job", "Print-Job",
                                   (c.format.empty() ? "" : "\tATTR mimeMediaType document-format " + c.format + "\n") +
                                       "\tFILE $filename\n\tSTATUS successful-ok\n\tEXPECT job-id") +
            test_support::ipp_test(
                "Its end", "Get-Job-Attributes",
                job + "\tDELAY 0.1\n\tEXPECT job-state WITH-VALUE >6 REPEAT-NO-MATCH REPEAT-LIMIT 300") +
            test_support::ipp_test("Aborted, saying why", "Get-Job-Attributes",
                                   job +
                                       "\tSTATUS successful-ok\n\tEXPECT job-state WITH-VALUE 8\n"
                                       "\tEXPECT job-state-message WITH-VALUE \"" +
                                       c.message + "\"");
        const RunResult r =
            test_support::ipptool(*server_, test, {"-t", "-f", file(c.file, c.bytes)}, server_->printer_uri(c.printer));
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out;
    }
    EXPECT_TRUE(server_->alive());
}

// A PCL job cancelled while a slow printer port takes it (the test reads
// the port only once the cancel is made) ends with the printer reset and
// the job closed, so that the next job is not swallowed; an image cancelled
// while it is laid on its page logs no error.
TEST_F(PrinterApp, ACancelledPclJobIsClosedOnThePrintersPort) {
    const PrinterPort port;
    ASSERT_TRUE(port.open());
    ASSERT_EQ(server_->command({"add", "-d", "port", "-m", "pcl5c", "-v", port.uri()}).status, 0);
    const std::string pcl = "\033E" + std::string(std::size_t{1} << 20, 'x');
    const std::string print_and_cancel =
        print_pcl_until_printing("big") +
        test_support::ipp_test("Cancel-Job", "Cancel-Job", "\tATTR integer job-id $job-id\n\tSTATUS successful-ok");
    const RunResult cancelled = test_support::ipptool(*server_, print_and_cancel, {"-t", "-f", file("big.pcl", pcl)},
                                                      server_->printer_uri("port"));
    EXPECT_EQ(cancelled.status, 0) << cancelled.out;
    const std::string received = port.read();
    EXPECT_LT(received.size(), pcl.size()) << "the job was not cut short";
    EXPECT_TRUE(ends_with(received, "\033E\033%-12345X")) << "the job is not closed";

    // An image cancelled while PAPPL lays it on its page: closed, and no
    // error of the job's in the log.
    std::vector<std::uint8_t> noise(std::size_t{3000} * 2000 * 3);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>((i * 2654435761U) >> 24);
    const std::string image = file("noise.png", test_support::png_of(3000, 2000, noise));
    const std::string image_and_cancel =
        test_support::ipp_test("Print-Job", "Print-Job",
                               "\tATTR name job-name picture\n\tATTR mimeMediaType document-format image/png\n"
                               "\tGROUP job-attributes-tag\n\tATTR enum print-quality 5\n"
                               "\tFILE $filename\n\tSTATUS successful-ok\n\tEXPECT job-id") +
        test_support::ipp_test("Printing", "Get-Job-Attributes",
                               "\tATTR integer job-id $job-id\n\tDELAY 0.05\n\tEXPECT job-state WITH-VALUE 5 "
                               "REPEAT-NO-MATCH REPEAT-LIMIT 200") +
        test_support::ipp_test("Cancel-Job", "Cancel-Job", "\tATTR integer job-id $job-id\n\tSTATUS successful-ok") +
        test_support::ipp_test("Cancelled", "Get-Job-Attributes",
                               "\tATTR integer job-id $job-id\n\tDELAY 0.1\n\tEXPECT job-state WITH-VALUE 7 "
                               "REPEAT-NO-MATCH REPEAT-LIMIT 300");
    std::thread reader([&] { port.read(); });
    const RunResult image_cancelled =
        test_support::ipptool(*server_, image_and_cancel, {"-t", "-f", image}, server_->printer_uri("port"));
    reader.join();
    EXPECT_EQ(image_cancelled.status, 0) << image_cancelled.out;
    for (const char* error : {"Unable to start raster page", "Unable to write raster line", "Unable to end raster"}) {
        EXPECT_EQ(server_->log().find(error), std::string::npos) << error;
    }
}

// A printer that cannot be reached is shown so on the printer (offline) and
// on the job that waits for it (its message and reasons), while PAPPL tries
// again every 5 seconds; once the printer can be reached the job prints and
// ends completed, and the printer is online again.
TEST_F(PrinterApp, APrinterThatCannotBeReachedIsShownSo) {
    NetworkPrinter printer;
    ASSERT_EQ(server_->command({"add", "-d", "net", "-m", "pcl5c", "-v", printer.uri()}).status, 0);
    const std::string pcl = "\033E\033*r1A\033*rC\f\033E";
    const std::string waiting =
        test_support::ipp_test(
            "Print-Job", "Print-Job",
            "\tATTR name job-name waits\n\tATTR mimeMediaType document-format application/vnd.hp-PCL\n"
            "\tFILE $filename\n\tSTATUS successful-ok\n\tEXPECT job-id") +
        test_support::ipp_test(
            "The job waits", "Get-Job-Attributes",
            "\tATTR integer job-id $job-id\n\tDELAY 0.1\n"
            "\tEXPECT job-state-reasons WITH-VALUE printer-stopped REPEAT-NO-MATCH REPEAT-LIMIT 100\n"
            "\tEXPECT job-state WITH-VALUE 5\n"
            "\tEXPECT job-state-message WITH-VALUE \"the printer cannot be reached at " +
                printer.uri() + "; trying again every 5 seconds\"") +
        test_support::ipp_test("The printer is offline", "Get-Printer-Attributes",
                               "\tDELAY 0.1\n\tEXPECT printer-state-reasons WITH-VALUE offline REPEAT-NO-MATCH "
                               "REPEAT-LIMIT 50");
    const RunResult shown =
        test_support::ipptool(*server_, waiting, {"-t", "-f", file("waits.pcl", pcl)}, server_->printer_uri("net"));
    EXPECT_EQ(shown.status, 0) << shown.out;

    ASSERT_TRUE(printer.listen());
    EXPECT_EQ(printer.read_job(), pcl);
    const std::string printed =
        test_support::ipp_test("The job completes", "Get-Job-Attributes",
                               "\tATTR integer job-id 1\n\tDELAY 0.1\n"
                               "\tEXPECT job-state WITH-VALUE 9 REPEAT-NO-MATCH REPEAT-LIMIT 100\n"
                               "\tEXPECT job-state-reasons WITHOUT-VALUE printer-stopped\n"
                               "\tEXPECT job-state-message WITH-VALUE \"Job completed.\"") +
        test_support::ipp_test("The printer is online", "Get-Printer-Attributes",
                               "\tEXPECT printer-state-reasons WITHOUT-VALUE offline");
    const RunResult done = test_support::ipptool(*server_, printed, {"-t"}, server_->printer_uri("net"));
    EXPECT_EQ(done.status, 0) << done.out;
}

// A job cancelled while it waits for a printer that cannot be reached ends
// cancelled, in PAPPL's words for it, not in the waiting's.
TEST_F(PrinterApp, AJobCancelledWhileItWaitsForItsDeviceEndsCancelled) {
    NetworkPrinter printer;
    ASSERT_EQ(server_->command({"add", "-d", "net", "-m", "pcl5c", "-v", printer.uri()}).status, 0);
    const std::string test =
        test_support::ipp_test(
            "Print-Job", "Print-Job",
            "\tATTR mimeMediaType document-format application/vnd.hp-PCL\n\tFILE $filename\n"
            "\tSTATUS successful-ok\n\tEXPECT job-id") +
        test_support::ipp_test("It waits", "Get-Job-Attributes",
                               "\tATTR integer job-id $job-id\n\tDELAY 0.1\n"
                               "\tEXPECT job-state-reasons WITH-VALUE printer-stopped REPEAT-NO-MATCH REPEAT-LIMIT 100") +
        test_support::ipp_test("Cancel-Job", "Cancel-Job", "\tATTR integer job-id $job-id\n\tSTATUS successful-ok") +
        test_support::ipp_test("Cancelled", "Get-Job-Attributes",
                               "\tATTR integer job-id $job-id\n\tDELAY 0.2\n"
                               "\tEXPECT job-state WITH-VALUE 7 REPEAT-NO-MATCH REPEAT-LIMIT 100\n"
                               "\tEXPECT job-state-message WITH-VALUE \"Job canceled.\"");
    const RunResult r =
        test_support::ipptool(*server_, test, {"-t", "-f", file("waits.pcl", "\033E")}, server_->printer_uri("net"));
    EXPECT_EQ(r.status, 0) << r.out;
}

// A raster a client streams while the printer prints another job waits
// for its turn and prints, where PAPPL 1.3.1 would answer it busy (and can
// then deadlock, locking printer, job and system against its main loop).
// A printer deleted while its job waits for a device that cannot be
// reached, with jobs queued behind it: its jobs end first, the printer goes
// and the server goes on.
TEST_F(PrinterApp, APrinterDeletedWhileItsJobWaitsLeavesTheServerUp) {
    NetworkPrinter printer;
    ASSERT_EQ(server_->command({"add", "-d", "net", "-m", "pcl5c", "-v", printer.uri()}).status, 0);
    const std::string pcl = file("queued.pcl", "\033E");
    const std::string waiting = test_support::ipp_test(
        "Print-Job", "Print-Job",
        "\tATTR mimeMediaType document-format application/vnd.hp-PCL\n\tFILE $filename\n\tSTATUS successful-ok");
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(test_support::ipptool(*server_, waiting, {"-t", "-f", pcl}, server_->printer_uri("net")).status, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the first waits for its device
    const RunResult deleted = server_->command({"delete", "-d", "net"});
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(server_->alive()) << server_->why();
    const RunResult printers = server_->command({"printers"});
    EXPECT_EQ(printers.status, 0);
    EXPECT_EQ(printers.out.find("net"), std::string::npos) << printers.out;
    // Nothing of its jobs is left in the spool (its number is 3).
    for (const auto& entry : fs::directory_iterator(server_->dir() / "spool")) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("p00003j")) << entry.path();
    }
    EXPECT_TRUE(test_support::print_file(*server_, kPcl5c, pcl, "after"));
}

// While a job prints, it says which page of how many (a streamed raster
// says how many it holds), over IPP and in the jobs sub-command's list, and
// it ends in PAPPL's words for its state.
TEST_F(PrinterApp, AJobSaysWhichPageItPrints) {
    const PrinterPort port;
    ASSERT_TRUE(port.open());
    ASSERT_EQ(server_->command({"add", "-d", "port", "-m", "pcl5c", "-v", port.uri()}).status, 0);
    const unsigned letter[2] = {612, 792};
    const RasterPage page = sheet_page(1275, 1650, 150, letter, false, 2);
    const std::string pwg = file("two.pwg", test_support::raster_stream({page, page}, CUPS_RASTER_WRITE_PWG));
    const std::string progress =
        test_support::ipp_test("Print-Job", "Print-Job",
                               "\tATTR mimeMediaType document-format image/pwg-raster\n\tFILE $filename\n"
                               "\tSTATUS successful-ok\n\tEXPECT job-id");
    RunResult printed;
    std::thread client([&] {
        printed = test_support::ipptool(*server_, progress, {"-t", "-f", pwg}, server_->printer_uri("port"));
    });
    // The port unread, the first page waits at the printer.
    const std::string where = test_support::ipp_test(
        "Which page", "Get-Job-Attributes",
        "\tATTR integer job-id 1\n\tDELAY 0.1\n"
        "\tEXPECT job-state-message WITH-VALUE \"Printing page 1 of 2.\" REPEAT-NO-MATCH REPEAT-LIMIT 100\n"
        "\tEXPECT job-impressions WITH-VALUE 2");
    const RunResult shown = test_support::ipptool(*server_, where, {"-t"}, server_->printer_uri("port"));
    EXPECT_EQ(shown.status, 0) << shown.out;
    const RunResult listed = server_->command({"jobs", "-d", "port"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("processing"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("Printing page 1 of 2."), std::string::npos) << listed.out;
    std::string received;
    for (int i = 0; i < 40 && !ends_with(received, "\033E\033%-12345X"); ++i) received += port.read(500);
    client.join();
    EXPECT_EQ(printed.status, 0) << printed.out;
    const std::string ended = test_support::ipp_test(
        "Completed", "Get-Job-Attributes",
        "\tATTR integer job-id 1\n\tDELAY 0.1\n\tEXPECT job-state WITH-VALUE 9 REPEAT-NO-MATCH REPEAT-LIMIT 100\n"
        "\tEXPECT job-state-message WITH-VALUE \"Job completed.\"");
    const RunResult done = test_support::ipptool(*server_, ended, {"-t"}, server_->printer_uri("port"));
    EXPECT_EQ(done.status, 0) << done.out;
}

TEST_F(PrinterApp, ARasterSentWhileThePrinterPrintsWaitsItsTurn) {
    const PrinterPort port;
    const std::string uri = busy_port_printer(port);
    const unsigned letter[2] = {612, 792};
    const std::string pwg = file(
        "page.pwg", test_support::raster_stream({sheet_page(1275, 1650, 150, letter, false)}, CUPS_RASTER_WRITE_PWG));
    const std::string print = test_support::ipp_test("Print-Job", "Print-Job",
                                                     "\tATTR name job-name raster\n"
                                                     "\tATTR mimeMediaType document-format image/pwg-raster\n"
                                                     "\tFILE $filename\n\tSTATUS successful-ok");
    RunResult raster;
    std::thread client([&] { raster = test_support::ipptool(*server_, print, {"-t", "-f", pwg}, uri); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the raster comes while the first job prints
    std::string received;
    const auto raster_whole = [&] {
        const std::size_t start = received.find("\033%-12345X");
        return start != std::string::npos && ends_with(received, "\033E\033%-12345X") && received.size() > start + 20;
    };
    for (int i = 0; i < 20 && !raster_whole(); ++i) received += port.read(500);
    client.join();
    EXPECT_EQ(raster.status, 0) << raster.out;
    ASSERT_TRUE(raster_whole()) << "the raster was not printed";
    EXPECT_EQ(test_support::images_of(decode(received.substr(received.find("\033%-12345X")))).size(), 1U);
}

// A server killed while a job prints (kill -9) and started again leaves no
// job printing: the one it was printing is aborted, saying why (or, where
// the state kept it waiting, printed again), its document removed, and the
// job that waited behind it printed at once.
TEST_F(PrinterApp, AJobPrintingWhenTheServerDiesEnds) {
    const PrinterPort port;
    const std::string uri = busy_port_printer(port);
    const std::string small = file("small.pcl", "\033E\033%-12345X");
    const std::string print = test_support::ipp_test("Print-Job", "Print-Job",
                                                     "\tATTR name job-name second\n"
                                                     "\tATTR mimeMediaType document-format application/vnd.hp-PCL\n"
                                                     "\tFILE $filename\n\tSTATUS successful-ok");
    ASSERT_EQ(test_support::ipptool(*server_, print, {"-t", "-f", small}, uri).status, 0);
    for (int i = 0; i < 40 && server_->state().find("name=\"second\"") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    server_->kill();
    const auto spooled = [&] {
        int documents = 0;
        for (const auto& entry : fs::directory_iterator(server_->dir() / "spool")) {
            documents += entry.path().extension() == ".pcl" || entry.path().extension() == ".prn" ? 1 : 0;
        }
        return documents;
    };
    ASSERT_TRUE(server_->start()) << server_->why();
    std::string received;
    const std::string ended = test_support::ipp_test("Get-Jobs", "Get-Jobs",
                                                     "\tATTR keyword which-jobs not-completed\n"
                                                     "\tSTATUS successful-ok\n\tEXPECT !job-id");
    bool all_ended = false;
    for (int i = 0; i < 20 && !all_ended; ++i) {
        received += port.read(500);
        all_ended = test_support::ipptool(*server_, ended, {"-t"}, uri).status == 0;
    }
    EXPECT_TRUE(all_ended) << "a job still waits or prints after the restart";
    // What the last job sent just before it ended, and its document going.
    received += port.read(500);
    for (int i = 0; i < 40 && spooled() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string first = test_support::ipp_test("The first job", "Get-Job-Attributes",
                                                     "\tATTR integer job-id 1\n\tSTATUS successful-ok\n"
                                                     "\tEXPECT job-state WITH-VALUE 8\n"
                                                     "\tEXPECT job-state-message WITH-VALUE \"the server stopped while "
                                                     "printing\"");
    const RunResult aborted = test_support::ipptool(*server_, first, {"-t"}, uri);
    if (aborted.status != 0) {
        // Kept waiting by the state: printed again, whole.
        EXPECT_NE(received.find(std::string(std::size_t{1} << 20, 'x')), std::string::npos) << aborted.out;
    }
    EXPECT_TRUE(ends_with(received, "\033E\033%-12345X")) << "the second job was not printed";
    EXPECT_EQ(spooled(), 0) << "documents of ended jobs are left in the spool folder";
}

// A device error that waiting does not mend ends the job aborted, saying
// why, and leaves the printer free for the next job: a file device made a
// link after the printer was added. A job name too long for a file name is
// shortened, its number keeping it unique.
TEST_F(PrinterApp, DeviceErrorsThatWaitingCannotMendAbortTheJob) {
    const std::string pcl = file("job.pcl", "\033E\033*r1A\033*rC\f\033E");
    const std::string long_name(250, 'n');
    EXPECT_TRUE(test_support::print_file(*server_, kPcl5c, pcl, long_name));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(server_->dir() / "out")) names.push_back(entry.path().filename());
    ASSERT_EQ(names.size(), 1U);
    EXPECT_LE(names[0].size(), 255U);
    EXPECT_TRUE(names[0].starts_with("1-nnnn") && names[0].ends_with(".prn")) << names[0];

    const fs::path device = server_->dir() / "out" / "linked.pcl";
    std::ofstream(device).close();
    ASSERT_EQ(server_->command({"add", "-d", "linked", "-m", "pcl5c", "-v", "file://" + device.string()}).status, 0);
    const fs::path elsewhere = server_->dir() / "elsewhere.pcl";
    fs::remove(device);
    fs::create_symlink(elsewhere, device);
    const std::string aborted =
        test_support::ipp_test("Print-Job", "Print-Job",
                               "\tATTR mimeMediaType document-format application/vnd.hp-PCL\n\tFILE $filename\n"
                               "\tSTATUS successful-ok\n\tEXPECT job-id") +
        test_support::ipp_test("Aborted, saying why", "Get-Job-Attributes",
                               "\tATTR integer job-id $job-id\n\tDELAY 0.1\n"
                               "\tEXPECT job-state WITH-VALUE 8 REPEAT-NO-MATCH REPEAT-LIMIT 100\n"
                               "\tEXPECT job-state-message WITH-VALUE \"/^the job cannot print on its printer's "
                               "device: cannot write to " +
                                   device.string() + ": ./\"") +
        test_support::ipp_test("The printer is free", "Get-Printer-Attributes",
                               "\tDELAY 0.1\n\tEXPECT printer-state WITH-VALUE 3 REPEAT-NO-MATCH REPEAT-LIMIT 50");
    const RunResult r = test_support::ipptool(*server_, aborted, {"-t", "-f", pcl}, server_->printer_uri("linked"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(fs::exists(elsewhere)) << "the job wrote through the link";
    // The link gone, the printer prints again.
    fs::remove(device);
    std::ofstream(device).close();
    EXPECT_TRUE(test_support::print_file(*server_, "linked", pcl, "after"));
    EXPECT_EQ(read_file(device), read_file(pcl));
}

// A server on loopback alone finds no dnssd: device (it has no DNS-SD
// client): such a printer is refused when it is made, saying why, and one
// kept in the state from before has its job aborted, saying why, while the
// server goes on.
TEST_F(PrinterApp, ADnssdPrinterOnLoopbackIsRefusedOrWaits) {
    const std::string dnssd = "dnssd://Office._pdl-datastream._tcp.local/";
    const RunResult added = server_->command({"add", "-d", "office", "-m", "pcl5c", "-v", dnssd});
    EXPECT_EQ(added.status, 1);
    EXPECT_NE(added.err.find("a dnssd: device is found through DNS-SD, which a server listening on loopback alone"),
              std::string::npos)
        << added.err;

    // The state's own printer put on a dnssd: device, as a server on every
    // address would have kept it.
    server_->kill();
    const std::optional<std::string> text = app::unsealed_state(server_->state());
    ASSERT_TRUE(text.has_value());
    std::string changed = *text;
    const std::string device = "uri=\"file://" + (server_->dir() / "out").string() + "/\"";
    const std::size_t at = changed.find(device, changed.find("name=\"" + kPcl5c + "\""));
    ASSERT_NE(at, std::string::npos) << changed;
    changed.replace(at, device.size(), "uri=\"" + dnssd + "\"");
    std::ofstream(server_->dir() / "state", std::ios::binary | std::ios::trunc) << app::sealed_state(changed);
    ASSERT_TRUE(server_->start()) << server_->why();
    const std::string waiting =
        test_support::ipp_test("Print-Job", "Print-Job",
                               "\tATTR mimeMediaType document-format application/vnd.hp-PCL\n\tFILE $filename\n"
                               "\tSTATUS successful-ok\n\tEXPECT job-id") +
        test_support::ipp_test("The job is aborted, saying why", "Get-Job-Attributes",
                               "\tATTR integer job-id $job-id\n\tDELAY 0.1\n"
                               "\tEXPECT job-state WITH-VALUE 8 REPEAT-NO-MATCH REPEAT-LIMIT 100\n"
                               "\tEXPECT job-state-message WITH-VALUE \"/a dnssd: device is found through DNS-SD/\"");
    const RunResult shown = test_support::ipptool(*server_, waiting, {"-t", "-f", file("waits.pcl", "\033E")},
                                                  server_->printer_uri(kPcl5c));
    EXPECT_EQ(shown.status, 0) << shown.out;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(server_->alive()) << server_->why();
    EXPECT_EQ(server_->command({"printers"}).status, 0);
}

}  // namespace

// The options sub-command lists every option submit takes, with its
// default: two-sided printing and the drivers' own options among them, as
// far as the model has them.
TEST_F(PrinterApp, TheOptionsAreEveryOptionSubmitTakes) {
    const RunResult pcl5c = server_->command({"options", "-d", kPcl5c});
    ASSERT_EQ(pcl5c.status, 0) << pcl5c.err;
    for (const char* line : {"  -o sides=one-sided (default)\n", "  -o sides=two-sided-long-edge\n",
                             "  -o media-source=auto (default)\n", "  -o media-source=by-pass-tray\n",
                             "  -o printer-resolution=600dpi (default)\n", "  -o render-algorithm=error-diffusion\n",
                             "  -o dark-image=false (default)\n", "  -o dark-image=true\n"}) {
        EXPECT_NE(pcl5c.out.find(line), std::string::npos) << line << pcl5c.out;
    }
    const RunResult paintjet = server_->command({"options", "-d", kPaintJet});
    ASSERT_EQ(paintjet.status, 0) << paintjet.err;
    EXPECT_EQ(paintjet.out.find("two-sided"), std::string::npos) << paintjet.out;
    EXPECT_NE(paintjet.out.find("  -o printer-resolution=180dpi (default)\n"), std::string::npos) << paintjet.out;
    // What it lists, submit takes.
    const std::string picture = file("dot.ppm", std::string("P6\n1 1\n255\n\x80\x80\x80", 14));
    const RunResult submitted = server_->command({"submit", "-d", kPcl5c, "-o", "sides=two-sided-long-edge", "-o",
                                                  "render-algorithm=error-diffusion", "-o", "dark-image=true", picture});
    EXPECT_EQ(submitted.status, 0) << submitted.err;
    const RunResult unknown = server_->command({"options", "-d", "nowhere"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("the server did not answer for the printer 'nowhere'"), std::string::npos) << unknown.err;
}
