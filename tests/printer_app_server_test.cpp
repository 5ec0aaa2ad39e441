// The printer application's server and its state: a restart, what it refuses
// to start on, its control socket, its log, its stop.
#include <gtest/gtest.h>

#include "support/app_fixture.hpp"

namespace {

using namespace app_test;

// `modify` sets what it says: a printer's location (PAPPL makes it the
// geo-location), its default paper (PAPPL's own sub-command sends it where
// PAPPL does not look).
TEST_F(PrinterApp, ModifySetsWhatItSays) {
    EXPECT_EQ(server_->command({"modify", "-d", kPcl5c, "-o", "printer-location='Office 2'"}).status, 0);
    const RunResult media = server_->command({"modify", "-d", kPcl5c, "-o", "media=iso_a4_210x297mm"});
    EXPECT_EQ(media.status, 0) << media.err;
    const std::string test = test_support::ipp_test(
        "Get-Printer-Attributes", "Get-Printer-Attributes",
        "\tATTR keyword requested-attributes printer-location,printer-geo-location,media-default\n"
        "\tSTATUS successful-ok\n\tEXPECT printer-location WITH-VALUE \"Office 2\"\n"
        "\tEXPECT printer-geo-location OF-TYPE unknown\n\tEXPECT media-default WITH-VALUE iso_a4_210x297mm");
    const RunResult r = test_support::ipptool(*server_, test, {"-t"}, server_->printer_uri(kPcl5c));
    EXPECT_EQ(r.status, 0) << r.out;
}

// The printers and their settings are kept: a server started again on the
// same state has them, and its jobs follow the settings.
TEST_F(PrinterApp, PrintersAndSettingsSurviveARestart) {
    // Printers added to the running server have their numbers (PAPPL 1.3.1
    // says 0), so that one is deleted by its name; a number is not given
    // twice.
    const auto numbered = [&](const std::string& printer, int id) {
        const std::string test = test_support::ipp_test(
            "Its number", "Get-Printer-Attributes",
            "\tATTR keyword requested-attributes printer-id\n\tSTATUS successful-ok\n\tEXPECT printer-id WITH-VALUE " +
                std::to_string(id));
        return test_support::ipptool(*server_, test, {"-t"}, server_->printer_uri(printer)).status == 0;
    };
    EXPECT_TRUE(numbered(kPaintJet, 2));
    ASSERT_TRUE(server_->add_printer("extra", "pcl5c"));
    EXPECT_EQ(server_->command({"delete", "-d", "extra"}).status, 0);
    ASSERT_TRUE(server_->add_printer("again", "pcl5c"));
    EXPECT_TRUE(numbered("again", 4));
    EXPECT_EQ(server_->command({"delete", "-d", "again"}).status, 0);

    const std::string set = test_support::ipp_test("Set the printer's defaults", "Set-Printer-Attributes",
                                                   "\tGROUP printer-attributes-tag\n"
                                                   "\tATTR keyword media-default iso_a4_210x297mm\n"
                                                   "\tATTR keyword render-algorithm-default error-diffusion\n"
                                                   "\tATTR boolean dark-image-default true\n"
                                                   "\tSTATUS successful-ok");
    // As root, through the control socket: administration.
    const RunResult r = test_support::ipptool(*server_, set, {"-t"}, server_->socket_printer_uri(kPcl5c));
    ASSERT_EQ(r.status, 0) << r.out;
    // A vendor option's value off its list is refused, as a default and as
    // a job's, saying which values it takes.
    const std::string algorithms = "printer-default, error-diffusion, ordered-dither, cluster-dither";
    const std::string refused =
        test_support::ipp_test("A default off the list", "Set-Printer-Attributes",
                               "\tGROUP printer-attributes-tag\n"
                               "\tATTR keyword render-algorithm-default fastest\n"
                               "\tSTATUS client-error-attributes-or-values-not-supported") +
        test_support::ipp_test("A job's value off the list", "Print-Job",
                               "\tATTR mimeMediaType document-format application/vnd.hp-PCL\n"
                               "\tGROUP job-attributes-tag\n"
                               "\tATTR keyword render-algorithm fastest\n"
                               "\tFILE $filename\n"
                               "\tSTATUS client-error-attributes-or-values-not-supported\n"
                               "\tEXPECT status-message WITH-VALUE \"render-algorithm 'fastest' is not one of " +
                                   algorithms + "\"");
    const RunResult off_the_list = test_support::ipptool(*server_, refused, {"-t", "-f", file("reset.pcl", "\033E")},
                                                         server_->socket_printer_uri(kPcl5c));
    EXPECT_EQ(off_the_list.status, 0) << off_the_list.out;
    // Saved as it was made: the server killed at once keeps it.
    server_->kill();
    ASSERT_TRUE(server_->start()) << server_->why();

    const RunResult printers = server_->command({"printers"});
    EXPECT_EQ(printers.out, kPcl5c + "\n" + kPaintJet + "\n");
    const std::string get = test_support::ipp_test(
        "Get the printer's defaults", "Get-Printer-Attributes",
        "\tATTR keyword requested-attributes media-default,render-algorithm-default,dark-image-default\n"
        "\tSTATUS successful-ok\n"
        "\tEXPECT media-default WITH-VALUE iso_a4_210x297mm\n"
        "\tEXPECT render-algorithm-default WITH-VALUE error-diffusion\n"
        "\tEXPECT dark-image-default WITH-VALUE true");
    const RunResult after = test_support::ipptool(*server_, get, {"-t"}, server_->printer_uri(kPcl5c));
    EXPECT_EQ(after.status, 0) << after.out;
    const unsigned a4[2] = {595, 842};
    const std::string job = print(
        kPcl5c,
        file("a4.pwg", test_support::raster_stream({sheet_page(1240, 1754, 150, a4, false)}, CUPS_RASTER_WRITE_PWG)),
        "a4");
    EXPECT_NE(job.find("\033*t150r1k4J"), std::string::npos) << "dark image and error diffusion";

    // A state damaged while the server was down (200 bytes changed, or
    // nothing left) is not loaded: the one before it is, and the log says so.
    const std::string whole = server_->state();
    ASSERT_GT(whole.size(), 400U);
    std::string changed = whole;
    std::fill_n(changed.begin() + 100, 200, '~');
    for (const std::string& damaged : {changed, std::string()}) {
        server_->kill();
        // A file of its own in the state's place: killed in the middle of a
        // save, the state and the one before may be two names of one file.
        std::ofstream(server_->dir() / "state.damaged", std::ios::binary | std::ios::trunc) << damaged;
        fs::rename(server_->dir() / "state.damaged", server_->dir() / "state");
        ASSERT_TRUE(server_->start()) << server_->why();
        EXPECT_EQ(server_->command({"printers"}).out, kPcl5c + "\n" + kPaintJet + "\n");
        EXPECT_NE(server_->log().find("is damaged: it is not loaded"), std::string::npos) << server_->log();
    }
}

// Holding a printer's new jobs is kept, and so is its release, each saved
// before the client is answered: a server killed right after the release
// and started again prints new jobs at once.
TEST_F(PrinterApp, HoldingNewJobsAndItsReleaseAreKept) {
    const auto saved_holding = [&](bool holding) {
        return (server_->state().find("HoldNewJobs") != std::string::npos) == holding;
    };
    const auto ask = [&](const char* operation) {
        const std::string test = test_support::ipp_test(operation, operation, "\tSTATUS successful-ok");
        return test_support::ipptool(*server_, test, {"-t"}, server_->socket_printer_uri(kPcl5c));
    };
    const RunResult hold = ask("Hold-New-Jobs");
    ASSERT_EQ(hold.status, 0) << hold.out;
    EXPECT_TRUE(saved_holding(true)) << server_->state();
    const RunResult release = ask("Release-Held-New-Jobs");
    ASSERT_EQ(release.status, 0) << release.out;
    EXPECT_TRUE(saved_holding(false)) << server_->state();
    server_->kill();
    ASSERT_TRUE(server_->start()) << server_->why();
    EXPECT_EQ(print(kPcl5c, file("after.pcl", "\033E"), "after"), "\033E");
}

// The server's own options: a port in use is refused, with a reason, and
// nothing listens; so is a word it does not know. A sub-command finds no
// server and says so: it starts none.
// A server asked to stop (SIGTERM, as the service manager stops it) while
// nothing prints stops within seconds, its held jobs kept for its next
// start (PAPPL waits a minute for them).
TEST(PrinterAppServer, AStopWithHeldJobsTakesSeconds) {
    AppServer server;
    ASSERT_TRUE(server.start()) << server.why();
    ASSERT_TRUE(server.add_printer(kPcl5c, "pcl5c"));
    const fs::path document = server.dir() / "held.pcl";
    std::ofstream(document) << "\033E";
    const RunResult held = server.command({"submit", "-d", kPcl5c, "-o", "job-hold-until=indefinite", document});
    ASSERT_EQ(held.status, 0) << held.err;
    EXPECT_TRUE(server.stop(SIGTERM, 10)) << "the server took more than 10 seconds to stop";
    ASSERT_TRUE(server.start()) << server.why();
    const RunResult jobs = server.command({"jobs"});
    EXPECT_NE(jobs.out.find("pending-held"), std::string::npos) << jobs.out;
}

// A log of any size: the server logs to its standard error, a file already
// past PAPPL's rotation size (1 MB), and goes on answering and logging.
TEST(PrinterAppServer, ALogOfAnySizeKeepsTheServerAnswering) {
    AppServer server;
    server.log_to_standard_error();
    std::ofstream(server.dir() / "server.out", std::ios::binary) << std::string(std::size_t{1} << 21, 'x') << '\n';
    ASSERT_TRUE(server.start()) << "the server did not start";
    for (int i = 0; i < 5; ++i) {
        const RunResult r = server.command({"printers"});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    EXPECT_TRUE(server.alive());
    EXPECT_GT(fs::file_size(server.dir() / "server.out"), (std::uintmax_t{1} << 21) + 100) << "nothing more was logged";
}

// A user's control socket is in a folder of the user's alone, and a client
// sends nothing to a socket that someone else made.
TEST(PrinterAppServer, AUsersControlSocketIsTheUsersAlone) {
    const test_support::TempFolder tmp("sockets");
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    EXPECT_EQ(app::control_socket("name", 0), "/run/pclraster-printer-app/name.sock");
    EXPECT_EQ(app::control_socket("name", 54321), (tmp / "name-54321" / "name.sock").string());
    ::unsetenv("TMPDIR");
    // A folder of its own is made for the user alone; one that is there
    // already, open to others, is not used.
    EXPECT_TRUE(app::make_socket_folder((tmp / "mine" / "name.sock").string()));
    EXPECT_EQ(fs::status(tmp / "mine").permissions() & fs::perms::all, fs::perms::owner_all);
    fs::create_directory(tmp / "open");
    fs::permissions(tmp / "open", fs::perms::all);
    EXPECT_FALSE(app::make_socket_folder((tmp / "open" / "name.sock").string()));

    if (::getuid() != 0) GTEST_SKIP() << "needs root for a socket of another user's";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    const fs::path socket = tmp / "theirs.sock";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    ASSERT_EQ(::chown(socket.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    const RunResult r =
        test_support::run_program(PRINTER_APP_PATH, {"--control-socket=" + socket.string(), "printers"});
    ::close(fd);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pclraster-printer-app: the control socket " + socket.string() +
                         " belongs to nobody, not to you, root or the service: nothing is sent to it\n");
}

TEST(PrinterAppServer, RefusesWhatItCannotDo) {
    char machine[256] = "";
    ::gethostname(machine, sizeof machine);
    const std::string machine_file = read_file("/etc/hostname");
    AppServer first;
    ASSERT_TRUE(first.start()) << first.why();
    ASSERT_TRUE(first.add_printer(kPcl5c, "pcl5c"));
    // Its host name is its own: the machine keeps its name (PAPPL would
    // write "localhost" into it, as root).
    char now[256] = "";
    ::gethostname(now, sizeof now);
    EXPECT_STREQ(now, machine);
    EXPECT_EQ(read_file("/etc/hostname"), machine_file);
    const RunResult second =
        first.command({"server", "-o", "server-port=" + std::to_string(first.port()), "-o", "listen-hostname=localhost",
                       "-o", "spool-directory=" + (first.dir() / "other-spool").string(), "-o",
                       "state-file=" + (first.dir() / "other-state").string()});
    EXPECT_NE(second.status, 0);
    EXPECT_NE(second.err.find("a server is already running on the control socket "), std::string::npos) << second.err;
    EXPECT_TRUE(first.alive());
    // The first keeps its socket and its printers.
    const RunResult printers_of_first = first.command({"printers"});
    EXPECT_EQ(printers_of_first.status, 0) << printers_of_first.err;
    EXPECT_NE(printers_of_first.out.find(kPcl5c), std::string::npos) << printers_of_first.out;
    // A port in use is refused too, with a reason, and nothing listens.
    AppServer other;
    const RunResult taken = other.command(
        {"server", "-o", "server-port=" + std::to_string(first.port()), "-o", "listen-hostname=localhost"});
    EXPECT_NE(taken.status, 0);
    EXPECT_NE(taken.err.find("cannot listen on localhost:" + std::to_string(first.port())), std::string::npos)
        << taken.err;
    const RunResult level = first.command({"server", "-o", "log-level=loud"});
    EXPECT_NE(level.status, 0);
    EXPECT_NE(level.err.find("the log level must be fatal, error, warn, info or debug, not 'loud'"), std::string::npos)
        << level.err;
    const RunResult option = first.command({"server", "-o", "server-options=no-tls,fast"});
    EXPECT_NE(option.err.find("unknown server option 'fast'"), std::string::npos) << option.err;
    // An option it does not take is refused, in one line, and nothing starts.
    const RunResult bogus = first.command({"server", "-o", "bogus=1"});
    EXPECT_EQ(bogus.status, 1);
    EXPECT_EQ(bogus.err, "pclraster-printer-app: the server takes no option 'bogus' (pclraster-printer-app --help "
                         "lists those it takes)\n");
    first.kill();

    AppServer none;
    const RunResult printers = none.command({"printers"});
    EXPECT_EQ(printers.status, 1);
    EXPECT_NE(printers.err.find("no server is running; start one with"), std::string::npos) << printers.err;
    const RunResult drivers = none.command({"drivers"});
    EXPECT_EQ(drivers.status, 0);
    EXPECT_EQ(drivers.out,
              "pcl5c \"HP PCL 5c colour printer\" \"MFG:HP;CMD:PCL;\"\n"
              "paintjet_xl \"HP PaintJet XL\" \"MFG:HP;MDL:PaintJet XL;CMD:PCL;\"\n");
    // Nothing made: no folder, no socket, no state.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(none.dir())) ++entries;
    EXPECT_EQ(entries, 3) << "only the test's own out/, spool/ and link";
}

}  // namespace
