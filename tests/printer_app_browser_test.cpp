// The printer application's web pages in a real browser (headless
// Chromium): what anyone sees, what an administrator signed in sees and
// changes, and what a user who is no administrator is told.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include "support/app_fixture.hpp"
#include "support/browser.hpp"

namespace {

using namespace app_test;
using test_support::Browser;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A server with an authentication service of the test's own (any password
// signs in) whose administrators are group daemon, so that user daemon
// administers by its primary group and nobody does not; a printer with a
// job done, a job aborted and a job waiting.
TEST(PrinterAppBrowser, EveryPageForAnyoneAndTheDefaultsForAnAdministrator) {
    if (test_support::chromium_path().empty()) GTEST_SKIP() << "needs chromium (Debian package chromium)";
    const passwd* daemon_user = ::getpwnam("daemon");
    const group* admins = daemon_user != nullptr ? ::getgrgid(daemon_user->pw_gid) : nullptr;
    if (admins == nullptr || ::getpwnam("nobody") == nullptr || ::access("/usr/bin/ipptool", X_OK) != 0) {
        GTEST_SKIP() << "needs users daemon and nobody, and ipptool";
    }
    AppServer server;
    const fs::path pam = server.dir() / "pam";
    fs::create_directory(pam);
    std::ofstream(pam / "pclraster-test") << "auth required pam_permit.so\naccount required pam_permit.so\n";
    server.add_options({"auth-service=" + (pam / "pclraster-test").string(), "admin-group=" + std::string(admins->gr_name)});
    ASSERT_TRUE(server.start()) << server.why();
    ASSERT_TRUE(server.add_printer(kPcl5c, "pcl5c")) << server.why();
    const std::string ppm = (server.dir() / "small.ppm").string();
    std::ofstream(ppm) << "P6\n2 2\n255\n" + std::string(12, '\x50');
    const std::string damaged = (server.dir() / "damaged.png").string();
    std::ofstream(damaged) << "\x89PNG\r\n\x1a\n" + std::string(64, 'x');
    ASSERT_EQ(server.command({"submit", "-d", kPcl5c, "-t", "quarterly-report", ppm}).status, 0);
    ASSERT_EQ(server.command({"submit", "-d", kPcl5c, "-t", "damaged-picture", damaged}).status, 0);
    for (int i = 0; i < 100 && !contains(web_resource(server, "/" + kPcl5c + "/jobs"), "Aborted at"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    Browser browser(server.dir());
    ASSERT_TRUE(browser.running());
    const std::string site = "http://localhost:" + std::to_string(server.port());
    const std::string printer = site + "/" + kPcl5c;

    // Anyone: every page that is anyone's, in words, without private
    // values; the configuration asks to sign in.
    const Browser::Tab anyone = browser.open_tab();
    const struct {
        std::string url;
        std::vector<std::string> shown;
    } pages[] = {
        {site + "/", {"Printers", kPcl5c, "Name:\tpclraster-printer-app"}},
        {printer + "/", {"Status", "Name:\t" + kPcl5c, "Jobs", "withheld", "not a PNG image that can be printed"}},
        {printer + "/jobs", {"withheld", "Completed at", "Aborted at", "not a PNG image that can be printed"}},
        {printer + "/media", {"Main tray", "Manual feed", "Multipurpose tray"}},
        {printer + "/printing", {"Automatic", "Manual feed", "Envelope feeder: Envelope #10", "Normal"}},
        {printer + "/supplies", {"Cyan", "unknown"}},
    };
    for (const auto& page : pages) {
        EXPECT_EQ(browser.go(anyone, page.url), 200) << page.url;
        const std::string text = browser.text(anyone);
        for (const std::string& shown : page.shown) EXPECT_TRUE(contains(text, shown)) << page.url << ": " << shown << "\n" << text;
        EXPECT_FALSE(contains(text, "quarterly-report")) << page.url;
    }
    EXPECT_EQ(browser.evaluate(anyone, "document.querySelector('input[type=submit]') ? 'a button' : 'none'"), "none")
        << "the defaults' form is an administrator's";
    EXPECT_EQ(browser.go(anyone, printer + "/config"), 401);

    // A user who is no administrator is told who may.
    const Browser::Tab other = browser.open_tab("nobody:any");
    EXPECT_EQ(browser.go(other, printer + "/config"), 403);
    EXPECT_TRUE(contains(browser.text(other), "You are signed in as nobody, and only root and members of " +
                                                  std::string(admins->gr_name) + " may change"))
        << browser.text(other);

    // An administrator sees the jobs' names and changes the defaults: only
    // the quality, the tray staying the printer's own choice.
    const Browser::Tab administrator = browser.open_tab("daemon:any");
    EXPECT_EQ(browser.go(administrator, printer + "/config"), 200);
    EXPECT_EQ(browser.go(administrator, printer + "/jobs"), 200);
    EXPECT_TRUE(contains(browser.text(administrator), "quarterly-report")) << browser.text(administrator);
    EXPECT_EQ(browser.go(administrator, printer + "/printing"), 200);
    EXPECT_EQ(browser.go_by_script(administrator,
                                   "const quality = document.querySelector('select[name=print-quality]');"
                                   "quality.value = '3'; quality.form.submit();"),
              200);
    const std::string saved = browser.text(administrator);
    EXPECT_TRUE(contains(saved, "Changes saved.")) << saved;
    EXPECT_EQ(browser.evaluate(administrator, "document.querySelector('select[name=print-quality]').value"), "3");
    EXPECT_EQ(browser.evaluate(administrator, "document.querySelector('select[name=media-source]').value"), "auto");
    for (int i = 0; i < 60 && !contains(server.state(), "print-quality-default draft"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(contains(server.state(), "print-quality-default draft")) << server.state();
}

}  // namespace
