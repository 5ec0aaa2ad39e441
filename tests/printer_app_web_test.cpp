// The printer application's panel and web pages: identify, icons and supplies,
// the vendor options' labels, the jobs tables, refusals.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <set>

#include "support/app_fixture.hpp"

namespace {

using namespace app_test;

// A PCL 5c printer shows the message of Identify-Printer on its panel; on a
// folder device, which holds jobs alone, identify leaves nothing.
TEST_F(PrinterApp, IdentifyShowsAMessageOnThePanel) {
    const fs::path panel = server_->dir() / "out" / "panel.pcl";
    std::ofstream(panel).close();  // PAPPL takes a file: device that is there
    ASSERT_EQ(server_->command({"add", "-d", "panel", "-m", "pcl5c", "-v", "file://" + panel.string()}).status, 0);
    const std::string identify = test_support::ipp_test("Identify", "Identify-Printer",
                                                        "\tATTR keyword identify-actions display\n"
                                                        "\tATTR text message \"Paper \\\"A4\\\" please\"\n"
                                                        "\tSTATUS successful-ok");
    ASSERT_EQ(test_support::ipptool(*server_, identify, {"-t"}, server_->printer_uri("panel")).status, 0);
    ASSERT_EQ(test_support::ipptool(*server_, identify, {"-t"}, server_->printer_uri(kPcl5c)).status, 0);
    std::string shown;
    for (int i = 0; i < 100 && shown.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        shown = read_file(panel);
    }
    EXPECT_EQ(shown, "\033%-12345X@PJL\r\n@PJL RDYMSG DISPLAY=\"Paper A4 please\"\r\n\033%-12345X");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(server_->dir() / "out")) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"panel.pcl"}) << "identify left a file in the folder";
}

// Each model shows icons of its own, in every size, as its printers'
// printer-icons, and a page of its supplies, whose levels are unknown.
TEST_F(PrinterApp, EachModelHasIconsAndASuppliesPage) {
    const fs::path icons = fs::path(PCLRASTER_SOURCE_DIR) / "src/app/icons";
    const struct {
        const std::string& printer;
        const char* drawing;
    } models[] = {{kPcl5c, "laser"}, {kPaintJet, "inkjet"}};
    for (const auto& m : models) {
        const std::pair<const char*, const char*> sizes[] = {{"sm", "48"}, {"md", "128"}, {"lg", "512"}};
        for (const auto& [name, size] : sizes) {
            const std::string served = web_resource(*server_, "/" + m.printer + "/icon-" + name + ".png");
            EXPECT_TRUE(served == read_file(icons / (std::string(m.drawing) + "-" + size + ".png")))
                << m.printer << " " << name << ": " << served.size() << " bytes";
        }
    }
    EXPECT_EQ(server_->log().find("Driver does not provide printer icons"), std::string::npos);
    // The supplies' page that printer-supply-info-uri names is there, and
    // says that the levels, which the printers do not tell, are unknown.
    const std::string supplies = web_resource(*server_, "/" + kPcl5c + "/supplies");
    EXPECT_NE(supplies.find("<tr><th>Cyan</th><td>unknown</td></tr>"), std::string::npos) << supplies;
}

// The vendor options show labels on the printer's web page, in English
// whatever the reader's language, and their strings' languages are said
// at most once however often the printer is asked (PAPPL 1.3.1 repeats
// them, more with each Get-Printer-Attributes).
TEST_F(PrinterApp, VendorOptionsShowTheirLabels) {
    for (const char* language : {"en-US,en;q=0.9", "de-DE,de;q=0.9"}) {
        const std::string page = web_resource(*server_, "/" + kPcl5c + "/printing", true, language);
        for (const char* label :
             {"<th>Render Algorithm:</th>", "<option value=\"error-diffusion\">Error diffusion</option>",
              "<option value=\"cluster-dither\">Cluster dither</option>", "<th>Dark Image:</th>"}) {
            EXPECT_NE(page.find(label), std::string::npos) << language << ": " << label << "\n" << page;
        }
    }
    for (int ask = 1; ask <= 3; ++ask) {
        http_t* http =
            httpConnect2("localhost", server_->port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
        ASSERT_NE(http, nullptr);
        ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     server_->printer_uri(kPcl5c).c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                     "printer-strings-languages-supported");
        ipp_t* response = cupsDoRequest(http, request, "/ipp/print");
        int said = 0;
        for (ipp_attribute_t* a = ippFirstAttribute(response); a != nullptr; a = ippNextAttribute(response)) {
            const char* name = ippGetName(a);
            said += name != nullptr && std::string(name) == "printer-strings-languages-supported";
        }
        // PAPPL adds them after its first answer is made: from the second on.
        EXPECT_EQ(said, ask == 1 ? std::min(said, 1) : 1) << "asked " << ask << " times";
        ippDelete(response);
        httpClose(http);
    }
}

// A printer's jobs, on its page and its jobs page, are anyone's to see,
// with why a job was aborted; a job's name and owner are its owner's and
// the administrators' (withheld from anyone else, and written as text, not
// markup), and so are the buttons that act on jobs. A page refused is a
// page of the site's that says who may.
TEST_F(PrinterApp, TheJobsTablesShowWhatTheViewerMaySee) {
    const std::string ppm = file("small.ppm", "P6\n2 2\n255\n" + std::string(12, '\x50'));
    ASSERT_EQ(server_->command({"submit", "-d", kPcl5c, "-t", "<b>bold</b> & co", ppm}).status, 0);
    const std::string damaged = file("damaged.png", "\x89PNG\r\n\x1a\n" + std::string(64, 'x'));
    ASSERT_EQ(server_->command({"submit", "-d", kPcl5c, "-t", "damaged", damaged}).status, 0);
    const std::string jobs = "/" + kPcl5c + "/jobs";
    std::string seen;
    for (int i = 0; i < 200 && (seen.find("Aborted at") == std::string::npos ||
                                seen.find("Completed at") == std::string::npos);
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        seen = web_resource(*server_, jobs);
    }
    // And one waiting, which an administrator may cancel.
    ASSERT_EQ(server_->command({"pause", "-d", kPcl5c}).status, 0);
    ASSERT_EQ(server_->command({"submit", "-d", kPcl5c, "-t", "waiting", ppm}).status, 0);
    const passwd* me = ::getpwuid(::getuid());
    ASSERT_NE(me, nullptr);
    for (const std::string& page : {"/" + kPcl5c + "/", jobs}) {
        const WebAnswer anyone = web_answer(*server_, page);
        EXPECT_EQ(anyone.status, HTTP_STATUS_OK) << page;
        EXPECT_EQ(anyone.bytes.find("bold"), std::string::npos) << page << "\n" << anyone.bytes;
        EXPECT_EQ(anyone.bytes.find("damaged"), std::string::npos) << page;
        EXPECT_NE(anyone.bytes.find("<td>withheld</td><td>withheld</td>"), std::string::npos) << page;
        EXPECT_NE(anyone.bytes.find("<br>not a PNG image that can be printed: "), std::string::npos)
            << page << "\n" << anyone.bytes;
        EXPECT_EQ(anyone.bytes.find("value=\"cancel-job\""), std::string::npos) << page;

        const std::string administrator = web_resource(*server_, page, true);
        EXPECT_NE(administrator.find("<td>&lt;b>bold&lt;/b> &amp; co</td><td>" + std::string(me->pw_name) +
                                     "</td>"),
                  std::string::npos)
            << page << "\n" << administrator;
        EXPECT_NE(administrator.find("value=\"cancel-job\""), std::string::npos) << page;
    }
    const WebAnswer refused = web_answer(*server_, "/" + kPcl5c + "/config");
    EXPECT_EQ(refused.status, HTTP_STATUS_FORBIDDEN);
    EXPECT_EQ(refused.type.rfind("text/html", 0), 0U) << refused.type;
    EXPECT_NE(refused.bytes.find("<link rel=\"stylesheet\" href=\"/style.css\">"), std::string::npos)
        << refused.bytes;
    EXPECT_NE(refused.bytes.find("Only root and members of lpadmin may change the server's printers"),
              std::string::npos)
        << refused.bytes;
}

// With an authentication service, a user signs in to administer: a member
// of the administrators' group by its primary group as well as by a
// supplementary one; a user who is no member is told who may, and a
// client not signed in is asked to sign in. Anyone still sees the pages
// that are anyone's, and only an administrator the jobs' names.
TEST(PrinterAppWeb, AdministratorsSignInOthersAreToldWhoMay) {
    const passwd* daemon_user = ::getpwnam("daemon");
    const group* admins = daemon_user != nullptr ? ::getgrgid(daemon_user->pw_gid) : nullptr;
    if (admins == nullptr || ::getpwnam("nobody") == nullptr || ::access("/usr/bin/ipptool", X_OK) != 0) {
        GTEST_SKIP() << "needs users daemon and nobody, and ipptool";
    }
    // An administrator by the primary group alone, which PAPPL's own check
    // misses: daemon, of group daemon, the administrators' group here.
    const std::string admin_group = admins->gr_name;
    AppServer server;
    // A PAM service of the test's own that takes any password.
    const fs::path pam = server.dir() / "pam";
    fs::create_directory(pam);
    std::ofstream(pam / "pclraster-test") << "auth required pam_permit.so\naccount required pam_permit.so\n";
    server.add_options({"auth-service=" + (pam / "pclraster-test").string(), "admin-group=" + admin_group});
    ASSERT_TRUE(server.start()) << server.why();
    ASSERT_TRUE(server.add_printer(kPcl5c, "pcl5c")) << server.why();
    const std::string ppm = (server.dir() / "small.ppm").string();
    std::ofstream(ppm) << "P6\n2 2\n255\n" + std::string(12, '\x50');
    ASSERT_EQ(server.command({"pause", "-d", kPcl5c}).status, 0);
    ASSERT_EQ(server.command({"submit", "-d", kPcl5c, "-t", "private-name", ppm}).status, 0);

    const std::string config = "/" + kPcl5c + "/config";
    const std::string jobs = "/" + kPcl5c + "/jobs";
    const std::string administrator = "daemon:any";
    const WebAnswer signed_in = web_answer(server, config, false, nullptr, administrator);
    EXPECT_EQ(signed_in.status, HTTP_STATUS_OK) << signed_in.bytes;
    const WebAnswer administrators_jobs = web_answer(server, jobs, false, nullptr, administrator);
    EXPECT_NE(administrators_jobs.bytes.find("private-name"), std::string::npos) << administrators_jobs.bytes;
    EXPECT_NE(administrators_jobs.bytes.find("value=\"cancel-job\""), std::string::npos);

    const WebAnswer other = web_answer(server, config, false, nullptr, "nobody:any");
    EXPECT_EQ(other.status, HTTP_STATUS_FORBIDDEN);
    EXPECT_NE(other.bytes.find("You are signed in as nobody, and only root and members of " + admin_group +
                               " may change"),
              std::string::npos)
        << other.bytes;
    const WebAnswer others_jobs = web_answer(server, jobs, false, nullptr, "nobody:any");
    EXPECT_EQ(others_jobs.status, HTTP_STATUS_OK);
    EXPECT_EQ(others_jobs.bytes.find("private-name"), std::string::npos);

    EXPECT_EQ(web_answer(server, config).status, HTTP_STATUS_UNAUTHORIZED);
    for (const std::string& page : {jobs, "/" + kPcl5c + "/", "/" + kPcl5c + "/media", "/" + kPcl5c + "/printing"}) {
        EXPECT_EQ(web_answer(server, page).status, HTTP_STATUS_OK) << page;
    }
    // The links to the pages that ask to sign in stay on plain HTTP, which
    // the server speaks.
    const std::string home = web_resource(server, "/");
    EXPECT_EQ(home.find("https://"), std::string::npos) << home;
}

// The Printing Defaults form offers every tray the printer has (its own
// choice, the default, and manual feed among them), each loaded tray with
// its paper (the envelope feeder with an envelope); saved to change one
// setting it keeps the others, the tray among them, and what it saves is
// there after a restart. Anyone sees it; only an administrator saves it.
TEST_F(PrinterApp, TheDefaultsFormOffersEveryTrayAndKeepsWhatItDoesNotChange) {
    const std::string path = "/" + kPcl5c + "/printing";
    const std::string page = web_resource(*server_, path, true);
    for (const char* offered : {"<option value=\"auto\" selected>Automatic</option>",
                                "<option value=\"manual\">Manual feed", "<option value=\"main\">Main tray: US Letter",
                                "<option value=\"envelope\">Envelope feeder: Envelope #10",
                                "<option value=\"4\" selected>Normal</option>"}) {
        EXPECT_NE(page.find(offered), std::string::npos) << offered << "\n" << page;
    }
    // As a browser sends the form with only the quality changed.
    const std::string form = "session=" + session_token(page) +
                             "&media-source=auto&media-type=stationery&orientation-requested=3&print-color-mode=auto"
                             "&sides=one-sided&print-quality=3&print-content-optimize=auto&print-scaling=auto"
                             "&printer-resolution=600dpi&render-algorithm=printer-default&dark-image=false";
    EXPECT_EQ(post_form(*server_, path, form), HTTP_STATUS_FORBIDDEN) << "anyone saved the defaults";
    EXPECT_EQ(server_->state().find("print-quality-default draft"), std::string::npos);
    ASSERT_EQ(post_form(*server_, path, form, true), HTTP_STATUS_OK);
    // The state's line of the default media.
    const auto default_media = [&] {
        const std::string state = server_->state();
        const std::size_t at = state.find("media-col-default ");
        return at == std::string::npos ? std::string() : state.substr(at, state.find('\n', at) - at);
    };
    // Saved before the page came back.
    EXPECT_NE(server_->state().find("print-quality-default draft"), std::string::npos) << server_->state();
    EXPECT_NE(default_media().find("source=\"auto\""), std::string::npos) << "the default tray moved";
    server_->kill();
    ASSERT_TRUE(server_->start()) << server_->why();
    const std::string after = web_resource(*server_, path, true);
    EXPECT_NE(after.find("<option value=\"3\" selected>Draft</option>"), std::string::npos) << after;
    EXPECT_NE(after.find("<option value=\"auto\" selected>Automatic</option>"), std::string::npos) << after;
    // Manual feed is a default like any tray.
    std::string manual = form;
    manual.replace(manual.find("media-source=auto"), 17, "media-source=manual");
    manual.replace(manual.find("session=") + 8, session_token(page).size(), session_token(after));
    ASSERT_EQ(post_form(*server_, path, manual, true), HTTP_STATUS_OK);
    EXPECT_NE(default_media().find("source=\"manual\""), std::string::npos) << server_->state();
}

// A change on PAPPL's own pages (the system's and a printer's
// configuration) is saved before the page comes back: a server killed at
// once keeps it.
TEST_F(PrinterApp, AChangeOnTheConfigurationPagesIsSavedAtOnce) {
    for (const std::string& path : {std::string("/config"), "/" + kPcl5c + "/config"}) {
        const std::string page = web_resource(*server_, path, true);
        const std::string token = session_token(page);
        ASSERT_FALSE(token.empty()) << page;
        const std::string place = path == "/config" ? "Room+1" : "Room+2";
        ASSERT_EQ(post_form(*server_, path, "session=" + token + "&location=" + place, true), HTTP_STATUS_OK);
        server_->kill();
        ASSERT_TRUE(server_->start()) << server_->why();
        const std::string state = server_->state();
        EXPECT_NE(state.find(path == "/config" ? "Location Room 1" : "Location Room 2"), std::string::npos)
            << path << "\n"
            << state;
    }
}

// The test page, printed from the printer's page, prints as a PDF does: a
// page of the printer's paper at its resolution, in the eight colours, its
// frame on the printable area's edges.
TEST_F(PrinterApp, TheTestPagePrintsOnThePrintersPaper) {
    if (!have_ghostscript()) GTEST_SKIP() << kNoGhostscript;
    const std::string page = web_resource(*server_, "/" + kPcl5c + "/", true);
    ASSERT_EQ(post_form(*server_, "/" + kPcl5c + "/", "session=" + session_token(page) + "&action=print-test-page", true),
              HTTP_STATUS_OK);
    std::string job;
    for (int i = 0; i < 200 && (job.empty() || !ends_with(job, "\033%-12345X")); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        job = server_->output("Test Page");
    }
    ASSERT_FALSE(job.empty()) << server_->log();
    // The sheet as the printer prints it, at 100 dpi: Letter.
    test_support::RunOptions input;
    input.input = job;
    const RunResult sheets = test_support::run_program(test_support::pcldecode_path(), {"-s", "100"}, input);
    ASSERT_EQ(sheets.status, 0) << sheets.err;
    const std::vector<std::string> images = test_support::images_of(sheets.out);
    ASSERT_EQ(images.size(), 1U);
    const std::string header = "P6\n850 1100\n255\n";
    ASSERT_EQ(images[0].substr(0, header.size()), header);
    const auto pixel = [&](int x, int y) {
        return images[0].substr(header.size() + 3 * (static_cast<std::size_t>(y) * 850 + static_cast<std::size_t>(x)), 3);
    };
    std::set<std::string> colours;
    for (int y = 0; y < 1100; ++y) {
        for (int x = 0; x < 850; ++x) colours.insert(pixel(x, y));
    }
    for (const char* colour : {"\xff\x00\x00", "\x00\xff\x00", "\x00\x00\xff", "\x00\xff\xff", "\xff\x00\xff",
                               "\xff\xff\x00", "\x00\x00\x00"}) {
        EXPECT_EQ(colours.count(std::string(colour, 3)), 1U);
    }
    // The frame on the printable area's edges, a quarter inch in: white
    // outside it.
    const std::string black(3, '\0'), white(3, '\xff');
    EXPECT_EQ(pixel(25, 550), black);
    EXPECT_EQ(pixel(22, 550), white);
    EXPECT_EQ(pixel(425, 25), black);
    EXPECT_EQ(pixel(425, 1074), black);
}

// The Media page offers every tray the printer loads (manual feed among
// them), in the models' words, each with its paper and media type; an
// administrator loads a tray from it, and what is loaded is saved.
TEST_F(PrinterApp, TheMediaPageLoadsEveryTray) {
    const std::string path = "/" + kPcl5c + "/media";
    const std::string page = web_resource(*server_, path, true);
    for (const char* tray : {"<th>Main tray:</th>", "<th>Bottom tray:</th>", "<th>Manual feed:</th>",
                             "<th>Multipurpose tray:</th>", "<th>Envelope feeder:</th>"}) {
        EXPECT_NE(page.find(tray), std::string::npos) << tray << "\n" << page;
    }
    EXPECT_EQ(page.find("Automatic:"), std::string::npos) << "the printer's own choice loads nothing";
    // The bottom tray (the second the printer lists) loaded with A4 bond.
    std::string form = "session=" + session_token(page);
    for (int i = 0; i < 6; ++i) {
        const std::string tray = "tray" + std::to_string(i);
        form += "&" + tray + "-size=" + (i == 1 ? "iso_a4_210x297mm" : i == 5 ? "na_number-10_4.125x9.5in" : "na_letter_8.5x11in");
        form += "&" + tray + "-type=" + (i == 1 ? "stationery-cotton" : "stationery");
    }
    EXPECT_EQ(post_form(*server_, path, form), HTTP_STATUS_FORBIDDEN) << "anyone loaded a tray";
    ASSERT_EQ(post_form(*server_, path, form, true), HTTP_STATUS_OK);
    std::string state;
    for (int i = 0; i < 60 && state.find("iso_a4_210x297mm") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        state = server_->state();
    }
    const std::size_t ready = state.find("media-col-ready1 ");
    ASSERT_NE(ready, std::string::npos) << state;
    const std::string line = state.substr(ready, state.find('\n', ready) - ready);
    EXPECT_NE(line.find("name=\"iso_a4_210x297mm\""), std::string::npos) << line;
    EXPECT_NE(line.find("source=\"bottom\""), std::string::npos) << line;
    EXPECT_NE(line.find("type=\"stationery-cotton\""), std::string::npos) << line;
    const std::string after = web_resource(*server_, "/" + kPcl5c + "/printing", true);
    EXPECT_NE(after.find("<option value=\"bottom\">Bottom tray: A4</option>"), std::string::npos) << after;
}

}  // namespace
