// The printer application as its tests meet it: the two printers each test's
// server has, the fixture that starts one, and what the tests share: a job
// read back with pcldecode, hand-made raster pages, a slow printer port, a
// printer on the network that may not answer, and the web pages. Nothing
// asks a server to look for devices: that would reach the network.
#pragma once

#include <cups/cups.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "app/administration.hpp"
#include "app/control_socket.hpp"
#include "app/documents.hpp"
#include "app/drivers.hpp"
#include "app/job_gate.hpp"
#include "app/takeovers.hpp"
#include "app/log_numbers.hpp"
#include "app/png_document.hpp"
#include "app/printer_features.hpp"
#include "app/renderer.hpp"
#include "app/state_file.hpp"
#include "base/failure.hpp"
#include "pcl/job_commands.hpp"
#include "pcl/printer_models.hpp"
#include "support/cups_filters.hpp"
#include "support/cups_raster.hpp"
#include "support/images.hpp"
#include "support/interpreter.hpp"
#include "support/png.hpp"
#include "support/printer_app.hpp"
#include "support/process.hpp"
#include "support/temp_folder.hpp"

namespace app_test {

using test_support::AppServer;
using test_support::RasterPage;
using test_support::RunResult;

namespace fs = std::filesystem;

// The printers each test's server has, by name.
inline const std::string kPcl5c = "colour";
const std::string kPaintJet = "paintjet";

inline bool have_ghostscript() { return ::access("/usr/bin/gs", X_OK) == 0; }
const char* const kNoGhostscript = "needs Ghostscript (Debian package ghostscript)";

inline std::string decode(const std::string& job) {
    test_support::RunOptions o;
    o.input = job;
    const RunResult r = test_support::run_program(test_support::pcldecode_path(), {}, o);
    return r.status == 0 ? r.out : "pcldecode failed: " + r.err;
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether every pixel of pcldecode's pages is a grey.
inline bool all_grey(const std::string& pages) {
    for (const std::string& page : test_support::images_of(pages)) {
        std::size_t pixels = 0;
        for (int line = 0; line < 3; ++line) pixels = page.find('\n', pixels) + 1;  // past the header
        for (std::size_t at = pixels; at + 2 < page.size(); at += 3) {
            if (page[at] != page[at + 1] || page[at] != page[at + 2]) return false;
        }
    }
    return true;
}

// A page of `width` x `height` pixels at `dpi` on a sheet of `sheet` points,
// the raster covering the whole sheet as a PWG raster does: coloured bands,
// a frame and noise enough to need the palette and the rest.
inline RasterPage sheet_page(unsigned width, unsigned height, unsigned dpi, const unsigned (&sheet)[2], bool grey,
                             unsigned printer = 0) {
    RasterPage p{width, height, grey ? CUPS_CSPACE_SW : CUPS_CSPACE_SRGB, 8, printer, {}};
    p.resolution = dpi;
    p.page_size[0] = sheet[0];
    p.page_size[1] = sheet[1];
    p.box[2] = sheet[0];
    p.box[3] = sheet[1];
    const unsigned channels = grey ? 1 : 3;
    p.samples.assign(std::size_t{width} * height * channels, 255);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            std::uint8_t* px = &p.samples[(std::size_t{y} * width + x) * channels];
            const bool frame = x < 60 || y < 60 || x >= width - 60 || y >= height - 60;
            const bool band = (y / 97) % 3 == 1 && x > width / 5 && x < width * 4 / 5;
            if (frame) {
                std::fill(px, px + channels, 0);
            } else if (band) {
                for (unsigned k = 0; k < channels; ++k) px[k] = static_cast<std::uint8_t>((x * (k + 1) + y) % 251);
            }
        }
    }
    return p;
}

// The job of the CUPS filter for a raster stream, as CUPS runs it.
inline std::string filter_job(const std::string& stream) {
    test_support::RunOptions o;
    o.input = stream;
    const RunResult r = test_support::run_program(RASTERTOPCLRASTER_PATH, {"1", "user", "title", "1", ""}, o);
    return r.status == 0 ? r.out : "filter failed: " + r.err;
}

// A slow printer port: a pseudo-terminal whose bytes the test reads only
// when it chooses, so that a job stays printing until then.
class PrinterPort {
public:
    PrinterPort() {
        port_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (port_ < 0 || ::grantpt(port_) != 0 || ::unlockpt(port_) != 0) return;
        device_ = ::ptsname(port_);
        held_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY);  // keeps the port open, its bytes raw
        termios raw{};
        ::tcgetattr(held_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(held_, TCSANOW, &raw);
    }
    PrinterPort(const PrinterPort&) = delete;
    PrinterPort& operator=(const PrinterPort&) = delete;
    ~PrinterPort() {
        ::close(held_);
        ::close(port_);
    }
    bool open() const { return held_ >= 0; }
    std::string uri() const { return "file://" + device_; }
    // What the printer sends until it sends nothing for `quiet_ms`.
    std::string read(int quiet_ms = 2000) const {
        std::string received;
        pollfd ready{port_, POLLIN, 0};
        char chunk[65536];
        while (::poll(&ready, 1, quiet_ms) == 1) {
            const ssize_t n = ::read(port_, chunk, sizeof chunk);
            if (n <= 0) break;
            received.append(chunk, static_cast<std::size_t>(n));
        }
        return received;
    }

private:
    int port_ = -1;
    int held_ = -1;
    std::string device_;
};

// A test of ipptool's that prints a PCL file and waits until its job is
// printing.
inline std::string print_pcl_until_printing(const std::string& job_name) {
    return test_support::ipp_test("Print-Job", "Print-Job",
                                  "\tATTR name job-name \"" + job_name +
                                      "\"\n\tATTR mimeMediaType document-format application/vnd.hp-PCL\n"
                                      "\tFILE $filename\n\tSTATUS successful-ok\n\tEXPECT job-id") +
           test_support::ipp_test(
               "Printing", "Get-Job-Attributes",
               "\tATTR integer job-id $job-id\n\tDELAY 0.1\n\tEXPECT job-state WITH-VALUE 5 REPEAT-NO-MATCH "
               "REPEAT-LIMIT 100");
}

class PrinterApp : public testing::Test {
protected:
    void SetUp() override {
        if (::access("/usr/bin/ipptool", X_OK) != 0) GTEST_SKIP() << "needs ipptool (Debian package cups-ipp-utils)";
        server_ = std::make_unique<AppServer>();
        ASSERT_TRUE(server_->start()) << server_->why();
        ASSERT_TRUE(server_->add_printer(kPcl5c, "pcl5c")) << server_->why();
        ASSERT_TRUE(server_->add_printer(kPaintJet, "paintjet_xl")) << server_->why();
    }

    // A file in the server's folder.
    std::string file(const std::string& name, const std::string& bytes) const {
        const fs::path path = server_->dir() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // Prints and returns what the printer received; fails the test when the
    // job does not complete.
    std::string print(const std::string& printer, const std::string& path, const std::string& job,
                      const std::string& attributes = "") const {
        std::string report;
        EXPECT_TRUE(test_support::print_file(*server_, printer, path, job, attributes, &report))
            << report << server_->why();
        return server_->output(job);
    }

    // A PostScript program of `pages` pages, each numbered in a box of its
    // own place, rendered by Ghostscript into a PDF of `paper`.
    std::string pdf(const std::string& name, int pages, const std::string& paper = "letter") const {
        const std::string ps = file(name + ".ps",
                                    "%!PS\n"
                                    "/Helvetica findfont 24 scalefont setfont\n"
                                    "1 1 " +
                                        std::to_string(pages) +
                                        " { /n exch def\n"
                                        "  0.7 0.1 0.1 setrgbcolor 72 n 60 mul add 90 144 144 rectfill\n"
                                        "  0 0 0.6 setrgbcolor 300 400 120 200 rectfill\n"
                                        "  0 setgray 72 650 moveto (Page ) show n 3 string cvs show\n"
                                        "  2 setlinewidth 40 40 532 712 rectstroke\n"
                                        "  showpage } for\n");
        const std::string out = (server_->dir() / (name + ".pdf")).string();
        const RunResult r =
            test_support::run_program("/usr/bin/gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                                                      "-sPAPERSIZE=" + paper, "-sOutputFile=" + out, ps});
        EXPECT_EQ(r.status, 0) << r.err;
        return out;
    }

    // Adds printer "port" on `port` and prints a PCL job of a megabyte on
    // it, which stays printing until the test reads the port; the printer's
    // URI.
    std::string busy_port_printer(const PrinterPort& port) const {
        EXPECT_TRUE(port.open());
        EXPECT_EQ(server_->command({"add", "-d", "port", "-m", "pcl5c", "-v", port.uri()}).status, 0);
        const std::string uri = server_->printer_uri("port");
        const std::string big = file("big.pcl", "\033E" + std::string(std::size_t{1} << 20, 'x'));
        EXPECT_EQ(test_support::ipptool(*server_, print_pcl_until_printing("first"), {"-t", "-f", big}, uri).status, 0);
        return uri;
    }

    std::unique_ptr<AppServer> server_;
};

// A PNG image's header: `width` x `height` of 8-bit RGB.
inline std::string png_header(std::uint32_t width, std::uint32_t height) {
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           test_support::png_chunk("IHDR", test_support::big_endian(width) + test_support::big_endian(height) +
                                               std::string("\x08\x02\x00\x00\x00", 5));
}

// A loopback port with nothing listening on it, until listen() (a printer
// that cannot be reached, then can); what it is sent, as a printer reads.
class NetworkPrinter {
public:
    NetworkPrinter() {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
        ::close(probe);
    }
    NetworkPrinter(const NetworkPrinter&) = delete;
    NetworkPrinter& operator=(const NetworkPrinter&) = delete;
    ~NetworkPrinter() {
        if (listener_ >= 0) ::close(listener_);
    }
    std::string uri() const { return "socket://127.0.0.1:" + std::to_string(port_); }
    bool listen() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port_);
        return ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listener_, 1) == 0;
    }
    // The first connection's bytes, until the job closes it (at most 20 s).
    std::string read_job() const {
        pollfd ready{listener_, POLLIN, 0};
        if (::poll(&ready, 1, 20000) != 1) return "";
        const int connection = ::accept(listener_, nullptr, nullptr);
        std::string received;
        pollfd more{connection, POLLIN, 0};
        char chunk[65536];
        while (::poll(&more, 1, 20000) == 1) {
            const ssize_t n = ::read(connection, chunk, sizeof chunk);
            if (n <= 0) break;
            received.append(chunk, static_cast<std::size_t>(n));
        }
        ::close(connection);
        return received;
    }

private:
    std::uint16_t port_ = 0;
    int listener_ = -1;
};

// A web page's answer: its HTTP status, its content type and its bytes.
struct WebAnswer {
    http_status_t status = HTTP_STATUS_ERROR;
    std::string type;
    std::string bytes;
};

// The server's answer to a GET of `path`. Over the control socket
// (`as_root`) its administrator's pages are there too; `language` is the
// reader's Accept-Language; `sign_in` ("user:password") signs in with
// HTTP Basic.
inline WebAnswer web_answer(const AppServer& server, const std::string& path, bool as_root = false,
                            const char* language = nullptr, const std::string& sign_in = "") {
    const std::string host = as_root ? server.socket_path().string() : "localhost";
    http_t* http = httpConnect2(host.c_str(), as_root ? 0 : server.port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                30000, nullptr);
    WebAnswer answer;
    if (http == nullptr) return answer;
    httpClearFields(http);
    if (language != nullptr) httpSetField(http, HTTP_FIELD_ACCEPT_LANGUAGE, language);
    if (!sign_in.empty()) {
        char encoded[512];
        httpEncode64_2(encoded, sizeof encoded, sign_in.data(), static_cast<int>(sign_in.size()));
        httpSetField(http, HTTP_FIELD_AUTHORIZATION, ("Basic " + std::string(encoded)).c_str());
    }
    if (httpGet(http, path.c_str()) == 0) {
        while ((answer.status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
        }
        const char* type = httpGetField(http, HTTP_FIELD_CONTENT_TYPE);
        answer.type = type != nullptr ? type : "";
        char buffer[8192];
        ssize_t got;
        while ((got = httpRead2(http, buffer, sizeof buffer)) > 0) {
            answer.bytes.append(buffer, static_cast<std::size_t>(got));
        }
    }
    httpClose(http);
    return answer;
}

// A resource of the server's web pages: its bytes, empty when it is not
// there (web_answer).
inline std::string web_resource(const AppServer& server, const std::string& path, bool as_root = false,
                                const char* language = nullptr) {
    WebAnswer answer = web_answer(server, path, as_root, language);
    return answer.status == HTTP_STATUS_OK ? std::move(answer.bytes) : std::string();
}

// A web page's form posted to the server without credentials, or over the
// control socket (`as_root`), as its administrator: its HTTP status.
inline http_status_t post_form(const AppServer& server, const std::string& path, const std::string& form,
                               bool as_root = false) {
    const std::string host = as_root ? server.socket_path().string() : "localhost";
    http_t* http = httpConnect2(host.c_str(), as_root ? 0 : server.port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                30000, nullptr);
    if (http == nullptr) return HTTP_STATUS_ERROR;
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/x-www-form-urlencoded");
    httpSetLength(http, form.size());
    http_status_t status = HTTP_STATUS_ERROR;
    if (httpPost(http, path.c_str()) == 0 &&
        httpWrite2(http, form.data(), form.size()) == static_cast<ssize_t>(form.size())) {
        while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
        }
    }
    httpClose(http);
    return status;
}

// The session token a page's forms carry.
inline std::string session_token(const std::string& page) {
    const std::string field = "name=\"session\" value=\"";
    const std::size_t at = page.find(field);
    if (at == std::string::npos) return "";
    const std::size_t from = at + field.size();
    return page.substr(from, page.find('"', from) - from);
}

}  // namespace app_test
