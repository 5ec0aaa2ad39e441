// Who may do what in the printer application: administration through every
// door, a job its owner's, file: devices in their folder.
#include <gtest/gtest.h>

#include "support/app_fixture.hpp"

namespace {

using namespace app_test;

// A job is its owner's, as in CUPS: another user may not cancel, hold or
// release it, and sees it without its name and owner; its owner cancels it
// (Cancel-My-Jobs too). The job a printer prints, and its pausing, are
// administration, on IPP and on the printer's web page, whose session
// token is no permission.
TEST_F(PrinterApp, AJobIsItsOwners) {
    ASSERT_EQ(server_->command({"pause", "-d", kPaintJet}).status, 0);  // its jobs wait
    const std::string pcl = file("secret.pcl", "\033E");
    // Fills in the requesting user, so one test text can be sent under several names. The for loop
    // takes the next "$user" from where the last replacement began, not from past it, so the name
    // given must not itself contain "$user", or the loop would not end.
    const auto as = [](const std::string& user, const std::string& test) {
        std::string t = test;
        for (std::size_t at = t.find("$user"); at != std::string::npos; at = t.find("$user", at))
            t.replace(at, 5, user);
        return t;
    };
    // The upload that the rest of the test is about: ipptool puts the path given with -f in place
    // of $filename. The checks below name job 1, so this has to be the first job the server
    // receives.
    const std::string submit = test_support::ipp_test(
        "Print-Job", "Print-Job",
        "\tATTR name job-name payroll-2027\n\tATTR mimeMediaType document-format application/vnd.hp-PCL\n"
        "\tFILE $filename\n\tSTATUS successful-ok\n\tEXPECT job-id");
    ASSERT_EQ(
        test_support::ipptool(*server_, as("alice", submit), {"-t", "-f", pcl}, server_->printer_uri(kPaintJet)).status,
        0);
    // Left open on purpose: each use adds its own verb and the closing quote, so "cancel it"
    // completes the message for Cancel-Job and "hold it" the one for Hold-Job. The value is
    // compared as a whole, job number and owner included.
    const std::string refused =
        "\tSTATUS client-error-forbidden\n\tEXPECT status-message WITH-VALUE "
        "\"only the owner of job 1 (alice), root and members of lpadmin may ";
    const std::string job = "\tATTR integer job-id 1\n";
    // Eight requests in one run, sent by a user who owns no job here. Values between slashes are
    // regular expressions to ipptool, so those match a part of the message. Cancel-My-Jobs comes
    // last and succeeds, yet must leave the owner's job alone, which the owner's run below
    // confirms.
    const std::string others =
        test_support::ipp_test("Cancel-Job", "Cancel-Job", job + refused + "cancel it\"") +
        test_support::ipp_test("Hold-Job", "Hold-Job", job + refused + "hold it\"") +
        test_support::ipp_test("Release-Job", "Release-Job", job + refused + "release it\"") +
        test_support::ipp_test("Get-Jobs", "Get-Jobs",
                               "\tATTR keyword requested-attributes job-id,job-name,job-originating-user-name\n"
                               "\tSTATUS successful-ok\n\tEXPECT job-name WITH-VALUE withheld\n"
                               "\tEXPECT job-originating-user-name WITH-VALUE withheld") +
        test_support::ipp_test("Get-Job-Attributes", "Get-Job-Attributes",
                               job + "\tSTATUS successful-ok\n\tEXPECT job-name WITH-VALUE withheld") +
        test_support::ipp_test("Cancel-Current-Job", "Cancel-Current-Job",
                               "\tSTATUS client-error-forbidden\n\tEXPECT status-message WITH-VALUE \"/may cancel the "
                               "job a printer prints/\"") +
        test_support::ipp_test("Disable-Printer", "Disable-Printer",
                               "\tSTATUS client-error-forbidden\n\tEXPECT status-message WITH-VALUE \"/may pause and "
                               "resume printers/\"") +
        test_support::ipp_test("Cancel-My-Jobs", "Cancel-My-Jobs", "\tSTATUS successful-ok");
    // ipptool exits with 0 when each test in the file met its expectations, so one status covers
    // them all; its report is shown on a failure.
    const RunResult mallory =
        test_support::ipptool(*server_, as("mallory", others), {"-t"}, server_->printer_uri(kPaintJet));
    EXPECT_EQ(mallory.status, 0) << mallory.out;
    // The order matters: job-state 3 (pending) shows that none of the other user's requests
    // cancelled or held the job, then the owner cancels it, then 7 (canceled) shows that it took
    // effect. The owner also reads the real job name where the other user read "withheld".
    const std::string owner =
        test_support::ipp_test("Get-Job-Attributes", "Get-Job-Attributes",
                               job +
                                   "\tSTATUS successful-ok\n\tEXPECT job-name WITH-VALUE payroll-2027\n"
                                   "\tEXPECT job-state WITH-VALUE 3") +
        test_support::ipp_test("Cancel-My-Jobs", "Cancel-My-Jobs", "\tSTATUS successful-ok") +
        test_support::ipp_test("Cancelled", "Get-Job-Attributes",
                               job + "\tSTATUS successful-ok\n\tEXPECT job-state WITH-VALUE 7");
    const RunResult alice =
        test_support::ipptool(*server_, as("alice", owner), {"-t"}, server_->printer_uri(kPaintJet));
    EXPECT_EQ(alice.status, 0) << alice.out;

    // PAPPL 1.4's PAPPL-Create-Printers is administration too (refused in
    // words on every PAPPL: 1.3 knows no such operation).
    const std::string create_printers =
        "{\n\tNAME \"PAPPL-Create-Printers\"\n\tOPERATION 0x402d\n\tGROUP operation-attributes-tag\n"
        "\tATTR charset attributes-charset utf-8\n\tATTR naturalLanguage attributes-natural-language en\n"
        "\tATTR uri system-uri $uri\n\tATTR name requesting-user-name mallory\n"
        "\tSTATUS client-error-forbidden\n\tEXPECT status-message WITH-VALUE \"/may add printers/\"\n}\n";
    // Addressed to the system rather than to a printer, as the request's system-uri attribute
    // requires; ipptool puts this address in place of $uri.
    const RunResult created = test_support::ipptool(*server_, create_printers, {"-t"}, server_->system_uri());
    EXPECT_EQ(created.status, 0) << created.out;

    // The printer's page, seen by anyone, hands out its token; with it, a
    // form that pauses the printer is still refused.
    const std::string page = web_resource(*server_, "/" + kPcl5c);
    const std::string token = session_token(page);
    // Stops here if the page gave no token: a form posted without one could be turned away for
    // that reason, and the test would prove nothing about permission.
    ASSERT_NE(token, "") << page;
    post_form(*server_, "/" + kPcl5c, "session=" + token + "&action=pause-printer");
    // The form's own answer is not looked at; the printer is asked for its state instead, where 3
    // is idle. This has to be another printer than the one paused at the start of the test, which
    // would not be idle.
    const std::string idle = test_support::ipp_test("Not paused", "Get-Printer-Attributes",
                                                    "\tSTATUS successful-ok\n\tEXPECT printer-state WITH-VALUE 3");
    const RunResult state = test_support::ipptool(*server_, idle, {"-t"}, server_->printer_uri(kPcl5c));
    EXPECT_EQ(state.status, 0) << state.out;
}

// Administration is for root, the server's own user and members of
// lpadmin, through every door: the sub-commands (the control socket, by the
// peer's credentials), IPP over TCP without signing in, the web pages'
// forms (from localhost too). Anyone may still print, and cancel a job of
// their own.
TEST_F(PrinterApp, OnlyAdministratorsAdminister) {
    if (::getuid() != 0) GTEST_SKIP() << "acting as another user takes root";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    const int user = static_cast<int>(nobody->pw_uid);
    // Replaces the folder's permissions: others get execute without read, so the user nobody can
    // reach a path it knows in there but cannot list the folder.
    fs::permissions(server_->dir(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // Beside the output folder, not in it. The IPP request and the web form that try to add a
    // printer both name this file, and it must not exist afterwards.
    const std::string outside = (server_->dir() / "mine.prn").string();
    const struct {
        std::vector<std::string> args;
        std::string refusal;
    } sub_commands[] = {
        {{"add", "-d", "mine", "-m", "pcl5c", "-v", "file://" + (server_->dir() / "out" / "mine.prn").string()},
         "may add printers"},
        {{"delete", "-d", kPaintJet}, "may delete printers"},
        {{"modify", "-d", kPcl5c, "-o", "print-quality-default=draft"}, "may change printers"},
        {{"pause", "-d", kPcl5c}, "may pause and resume printers"},
        {{"default", "-d", kPaintJet}, "may change the server's settings"},
        {{"shutdown"}, "may shut the server down"},
    };
    // Each command runs under nobody's user id and must both fail and give the right reason. For
    // pause, the error output has to contain "only root and members of lpadmin may pause and
    // resume printers".
    for (const auto& c : sub_commands) {
        const RunResult r = server_->command(c.args, user);
        EXPECT_NE(r.status, 0) << c.args[0];
        EXPECT_NE(r.err.find("only root and members of lpadmin " + c.refusal), std::string::npos)
            << c.args[0] << ": " << r.err;
    }
    const std::string over_tcp = " (over the network, signed in through the server's authentication service)";
    // Builds the expectation for a refusal over TCP, which ends with the extra words about signing
    // in. The argument leaves out "may", unlike the table above: "add printers" gives "only root
    // and members of lpadmin may add printers (over the network, ...)".
    const auto forbidden = [&](const std::string& what) {
        return "\tSTATUS client-error-forbidden\n\tEXPECT status-message WITH-VALUE \"only root and members of "
               "lpadmin may " +
               what + over_tcp + "\"";
    };
    // Here $user is left for ipptool to fill in. Whatever name that is, it is just a claim by the
    // client, and a claimed name must not be enough to add a printer or stop the server.
    const std::string system_test =
        "{\n\tNAME \"Create-Printer\"\n\tOPERATION Create-Printer\n\tGROUP operation-attributes-tag\n"
        "\tATTR charset attributes-charset utf-8\n\tATTR naturalLanguage attributes-natural-language en\n"
        "\tATTR uri system-uri $uri\n\tATTR name requesting-user-name $user\n"
        "\tGROUP printer-attributes-tag\n\tATTR name printer-name mine\n\tATTR keyword smi55357-driver pcl5c\n"
        "\tATTR uri smi55357-device-uri file://" +
        outside + "\n" + forbidden("add printers") +
        "\n}\n"
        "{\n\tNAME \"Shutdown-All-Printers\"\n\tOPERATION Shutdown-All-Printers\n\tGROUP operation-attributes-tag\n"
        "\tATTR charset attributes-charset utf-8\n\tATTR naturalLanguage attributes-natural-language en\n"
        "\tATTR uri system-uri $uri\n\tATTR name requesting-user-name $user\n" +
        forbidden("shut the server down") + "\n}\n";
    const RunResult system = test_support::ipptool(*server_, system_test, {"-t"}, server_->system_uri());
    EXPECT_EQ(system.status, 0) << system.out;
    // The same change of default quality and the same pause that were refused as sub-commands, now
    // tried over TCP.
    const std::string printer_test =
        test_support::ipp_test("Set-Printer-Attributes", "Set-Printer-Attributes",
                               "\tGROUP printer-attributes-tag\n\tATTR keyword print-quality-default draft\n" +
                                   forbidden("change printers")) +
        test_support::ipp_test("Pause-Printer", "Pause-Printer", forbidden("pause and resume printers"));
    const RunResult printer = test_support::ipptool(*server_, printer_test, {"-t"}, server_->printer_uri(kPcl5c));
    EXPECT_EQ(printer.status, 0) << printer.out;
    EXPECT_EQ(post_form(*server_, "/" + kPaintJet + "/delete", "session=x&confirm=1"), HTTP_STATUS_FORBIDDEN);
    EXPECT_EQ(post_form(*server_, "/addprinter",
                        "session=x&printer_name=mine&driver_name=pcl5c&device_uri=file://" + outside),
              HTTP_STATUS_FORBIDDEN);

    // The refusals must have had no effect either: the shutdown left the server running, no device
    // file was made, and the list has both printers and no "mine".
    EXPECT_TRUE(server_->alive());
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_EQ(server_->command({"printers"}).out, kPcl5c + "\n" + kPaintJet + "\n");
    // Anyone may print.
    const std::string document = file("by-nobody.pcl", "\033E\033%-12345X");
    // The document is submitted under nobody's user id, so others need read permission on it.
    fs::permissions(document, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    const RunResult printed = server_->command({"submit", "-d", kPcl5c, "-t", "by-nobody", document}, user);
    EXPECT_EQ(printed.status, 0) << printed.err;
    // Printing goes on after submit returns, so the output is polled, for up to 100 times 50 ms,
    // about five seconds. The printer is the one whose pause was refused above, so a job coming
    // out also shows that it still runs.
    for (int i = 0; i < 100 && server_->output("by-nobody").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(server_->output("by-nobody"), "\033E\033%-12345X");
    // And cancel a job of their own (held on a paused printer).
    ASSERT_EQ(server_->command({"pause", "-d", kPaintJet}).status, 0);
    const RunResult held = server_->command({"submit", "-d", kPaintJet, "-t", "held", document}, user);
    ASSERT_EQ(held.status, 0) << held.err;
    // Takes the job number from between the last hyphen and the closing newline, so hyphens
    // earlier in the line do no harm. With "x-12\n" the hyphen is at 1 and the last other
    // character at 3: two characters from position 2, "12".
    const std::string id =
        held.out.substr(held.out.rfind('-') + 1, held.out.find_last_not_of("\n") - held.out.rfind('-'));
    const RunResult cancelled = server_->command({"cancel", "-d", kPaintJet, "-j", id}, user);
    EXPECT_EQ(cancelled.status, 0) << held.out << cancelled.err;
    // Resumed after the cancelling, not before, since a running printer could print the job first.
    // No user is given, so this runs with the test's own rights.
    EXPECT_EQ(server_->command({"resume", "-d", kPaintJet}).status, 0);
    EXPECT_EQ(server_->output("held"), "");
}

// A file: device writes only in the server's output folder, or on a
// printer port: a path elsewhere, or a link out of the folder, is refused
// when the printer is added, saying where it may be, and nothing is
// written there.
TEST_F(PrinterApp, FileDevicesStayInTheOutputFolder) {
    const fs::path out = server_->dir() / "out";
    // A real folder, so that a refusal cannot be put down to a missing path.
    const fs::path elsewhere = server_->dir() / "elsewhere";
    fs::create_directories(elsewhere);
    // Its path lies inside the output folder but leads out of it, so a check on the path's text
    // alone would let it through.
    fs::create_directory_symlink(elsewhere, out / "link");
    fs::create_directories(out / "kept");
    // The start of the refusal, up to where the rejected device is named; it is searched for
    // within the error output, so what follows "not " is not compared.
    const std::string where = "a file: device is a file or folder in the output folder " + out.string() +
                              ", or a printer port such as /dev/usb/lp0, not ";
    // Some cases would fool a plain comparison of prefixes: ".." climbs back out of the folder,
    // and "out-x" begins with the same letters as "out" but is another folder. A folder is
    // accepted as well as a file, with options after "?" too, and /dev/null is accepted though it
    // lies outside.
    const struct {
        std::string uri;
        bool taken;
    } cases[] = {
        {"file://" + (elsewhere / "job.prn").string(), false},
        {"file://" + elsewhere.string() + "/", false},
        {"file://" + (out / ".." / "job.prn").string(), false},
        {"file://" + (out / "link" / "job.prn").string(), false},
        {"file://" + (out / "link").string(), false},
        {"file://" + (out / "kept").string() + "/", true},
        {"file://" + out.string() + "-x/job.prn", false},
        {"file://" + out.string() + "/?ext=pcl", true},
        {"file:///dev/null", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new name for each case, device1 to device9, so that no add can clash with a printer an
        // earlier case created.
        const std::string name = "device" + std::to_string(++n);
        const RunResult r = server_->command({"add", "-d", name, "-m", "pcl5c", "-v", c.uri});
        EXPECT_EQ(r.status == 0, c.taken) << c.uri << ": " << r.err;
        if (!c.taken) {
            EXPECT_NE(r.err.find(where), std::string::npos) << c.uri << ": " << r.err;
        }
    }
    // Checked after all the cases, so it also covers the ones that reach this folder through the
    // link.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
