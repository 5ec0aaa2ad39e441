// The printer application against IPP Everywhere's own tests, and a crowd of
// clients.
#include <gtest/gtest.h>

#include "support/app_fixture.hpp"

namespace {

using namespace app_test;

// The documents of IPP's conformance tests: the suites beside their sample
// files (PDF and JPEG made by Ghostscript, PWG rasters of every page for the
// resolutions and colour spaces the printers offer, and an empty file for
// every combination they do not, which the suites then skip).
void make_conformance_files(const fs::path& dir) {
    for (const char* suite : {"ipp-1.1.test", "ipp-2.0.test", "ipp-everywhere.test"}) {
        fs::copy_file(fs::path("/usr/share/cups/ipptool") / suite, dir / suite, fs::copy_options::overwrite_existing);
    }
    const auto gs = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE"});
        const RunResult r = test_support::run_program("/usr/bin/gs", args);
        EXPECT_EQ(r.status, 0) << r.err;
    };
    std::ofstream(dir / "doc.ps") << "%!PS\n/Helvetica findfont 20 scalefont setfont\n"
                                     "1 1 pages { /n exch def 0.8 0.1 0.1 setrgbcolor 72 72 144 144 rectfill\n"
                                     "0 setgray 72 600 moveto (Page ) show n 3 string cvs show showpage } for\n";
    std::ofstream(dir / "photo.ps") << "%!PS\n0 8 280 { /y exch def 0 8 424 { /x exch def\n"
                                       "x 432 div y 288 div 0.5 setrgbcolor x y 8 8 rectfill } for } for showpage\n";
    const std::string ps = (dir / "doc.ps").string(), photo = (dir / "photo.ps").string();
    for (const auto& [name, paper, pages] :
         {std::tuple{"document-a4", "a4", 2}, std::tuple{"document-letter", "letter", 2},
          std::tuple{"onepage-a4", "a4", 1}, std::tuple{"onepage-letter", "letter", 1}}) {
        gs({"-sDEVICE=pdfwrite", std::string("-sPAPERSIZE=") + paper, "-dpages=" + std::to_string(pages),
            "-sOutputFile=" + (dir / (std::string(name) + ".pdf")).string(), ps});
        fs::copy_file(ps, dir / (std::string(name) + ".ps"), fs::copy_options::overwrite_existing);
    }
    gs({"-sDEVICE=jpeg", "-r50", "-dDEVICEWIDTHPOINTS=432", "-dDEVICEHEIGHTPOINTS=288",
        "-sOutputFile=" + (dir / "color.jpg").string(), photo});
    gs({"-sDEVICE=jpeggray", "-r50", "-dDEVICEWIDTHPOINTS=432", "-dDEVICEHEIGHTPOINTS=288",
        "-sOutputFile=" + (dir / "gray.jpg").string(), photo});
    const std::set<std::string> offered = {"150", "180", "300", "600"};
    for (const std::string res : {"150", "180", "300", "360", "600", "720", "1200"}) {
        for (const std::string type : {"black-1", "cmyk-8", "sgray-8", "srgb-8", "srgb-16"}) {
            const fs::path folder = dir / ("pwg-raster-samples-" + res + "dpi") / type;
            fs::create_directories(folder);
            const bool real = offered.count(res) != 0 && (type == "sgray-8" || type == "srgb-8");
            for (const std::string doc :
                 {"color.jpg-4x6", "gray.jpg-4x6", "document-a4", "document-letter", "onepage-a4", "onepage-letter"}) {
                const fs::path out = folder / (doc + "-" + type + "-" + res + "dpi.pwg");
                if (!real) {
                    std::ofstream{out};
                    continue;
                }
                std::vector<std::string> args = {"-sDEVICE=pwgraster",
                                                 type == "sgray-8" ? "-dcupsColorSpace=18" : "-dcupsColorSpace=19",
                                                 "-dcupsBitsPerColor=8", "-r" + res, "-sOutputFile=" + out.string()};
                if (doc.find(".jpg") != std::string::npos) {
                    args.insert(args.end(), {"-dDEVICEWIDTHPOINTS=288", "-dDEVICEHEIGHTPOINTS=432", "-dFIXEDMEDIA",
                                             "-dPDFFitPage", photo});
                } else {
                    args.push_back((dir / (doc + ".pdf")).string());
                }
                gs(args);
            }
        }
    }
}

// The tests of a suite's report that failed, each with what it expected
// and did not get.
std::map<std::string, std::vector<std::string>> failures_of(const std::string& report) {
    std::map<std::string, std::vector<std::string>> failed;
    std::istringstream lines(report);
    std::string line, current;
    while (std::getline(lines, line)) {
        const std::size_t mark = line.find("[FAIL]");
        if (mark != std::string::npos) {
            current = line.substr(0, mark);
            current.erase(0, current.find_first_not_of(' '));
            current.erase(current.find_last_not_of(' ') + 1);
            failed[current];
        } else if (line.find("[PASS]") != std::string::npos || line.find("[SKIP]") != std::string::npos) {
            current.clear();
        } else if (!current.empty() && line.find("EXPECTED:") != std::string::npos) {
            failed[current].push_back(line.substr(line.find("EXPECTED:") + 10));
        }
    }
    return failed;
}

// IPP Everywhere's suite (with IPP/1.1's and IPP/2.0's inside it) passes but
// for what PAPPL 1.3.1 does not do or does wrong, and, on the PaintJet XL,
// what the printer has not: a panel to identify it on, and a second side.
// PAPPL answers a Print-Job with job-hold-until without job-state-reasons
// (the job's job-hold-until-specified reason lies outside the reasons it
// lists) and has no overrides; it gives pwg-raster-document-sheet-back only
// to a printer that prints two-sided.
void expect_conformance(const AppServer& server, const std::string& printer, bool paintjet) {
    make_conformance_files(server.dir());
    const RunResult r = test_support::run_program(
        "/usr/bin/ipptool", {"-I", "-T", "120", "-V", "2.0", "-t", "-f", (server.dir() / "onepage-letter.pdf").string(),
                             server.printer_uri(printer), (server.dir() / "ipp-everywhere.test").string()});
    std::set<std::string> allowed = {"overrides-supported", "job-state-reasons"};
    if (paintjet) {
        allowed.insert({"identify-actions-default", "identify-actions-supported", "pwg-raster-document-sheet-back"});
    }
    const std::map<std::string, std::vector<std::string>> failed = failures_of(r.out);
    for (const auto& [test, expected] : failed) {
        EXPECT_TRUE(test == "Print-Job with job-hold-until" || test.rfind("PWG 5100.14 section 5.1/5.2", 0) == 0)
            << test;
        for (const std::string& e : expected) {
            EXPECT_TRUE(allowed.count(e.substr(0, e.find(' '))) != 0) << test << ": " << e;
        }
    }
    // Pages printed: PDF, JPEG and PWG rasters at each resolution offered.
    const int passed = static_cast<int>(std::count(r.out.begin(), r.out.end(), '[')) - static_cast<int>(failed.size());
    EXPECT_GT(passed, paintjet ? 60 : 120) << r.out;
    const std::string sample =
        paintjet ? "Print onepage-letter @ 180dpi, srgb-8" : "Print onepage-letter @ 600dpi, srgb-8";
    EXPECT_NE(r.out.find(sample), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(sample + ", deflate                  [FAIL]"), std::string::npos);
    EXPECT_TRUE(server.alive());
}

TEST_F(PrinterApp, Pcl5cPassesIppEverywhere) {
    if (!have_ghostscript()) GTEST_SKIP() << kNoGhostscript;
    expect_conformance(*server_, kPcl5c, false);
}

TEST_F(PrinterApp, PaintJetXlPassesIppEverywhere) {
    if (!have_ghostscript()) GTEST_SKIP() << kNoGhostscript;
    expect_conformance(*server_, kPaintJet, true);
}

// PAPPL can start two jobs of a printer at once (a job created without a
// document and cancelled while another prints, as IPP/1.1's suite does),
// which then share and close one device, and can deadlock on a raster
// streamed while another job prints. Crowds of small jobs at once: IPP/1.1's
// suite beside four clients that create and cancel jobs, and print (and
// cancel) an image, a PDF and a streamed raster. The server stays up and
// answers, every job ends, every job that completed decodes, one cancelled
// while printing is closed, and the state file is whole.
TEST_F(PrinterApp, StaysUpThroughManyClientsAndCancels) {
    if (!have_ghostscript()) GTEST_SKIP() << kNoGhostscript;
    const std::string uri = server_->printer_uri(kPcl5c);
    const std::string image = file("small.ppm", read_file(fs::path(PCLRASTER_SOURCE_DIR) / "examples/sample.ppm"));
    const std::string document = pdf("crowd", 1);
    const unsigned letter[2] = {612, 792};
    const std::string raster = file(
        "crowd.pwg", test_support::raster_stream({sheet_page(1275, 1650, 150, letter, false)}, CUPS_RASTER_WRITE_PWG));
    const std::string low = "ATTR resolution printer-resolution 150dpi";
    const std::string cancel = "\tATTR integer job-id $job-id\n\tSTATUS successful-ok\n";
    const std::string create_and_cancel =
        test_support::ipp_test("Create-Job", "Create-Job", "\tSTATUS successful-ok\n\tEXPECT job-id") +
        test_support::ipp_test("Cancel-Job", "Cancel-Job", cancel);
    const std::string print_and_cancel =
        test_support::ipp_test("Print-Job", "Print-Job",
                               "\tATTR name job-name \"$jobname\"\n"
                               "\tATTR mimeMediaType document-format $filetype\n"
                               "\tGROUP job-attributes-tag\n\t" +
                                   low +
                                   "\n\tFILE $filename\n"
                                   "\tSTATUS successful-ok\n"
                                   "\tEXPECT job-id") +
        test_support::ipp_test("Cancel-Job", "Cancel-Job", cancel + "\tSTATUS client-error-not-possible");
    const std::string create_test = file("create-cancel.test", create_and_cancel);
    const std::string cancel_test = file("print-cancel.test", print_and_cancel);
    const auto name_of = [](int client, int job) {
        std::string name = "c";
        name += std::to_string(client);
        name += "j";
        name += std::to_string(job);
        return name;
    };
    const std::string jobs = test_support::ipp_test("Get-Jobs", "Get-Jobs",
                                                    "\tATTR keyword which-jobs not-completed\n"
                                                    "\tSTATUS successful-ok\n"
                                                    "\tEXPECT !job-id");
    // Three crowds, one after the other: after each the server answers,
    // every job has ended, and the state file is whole.
    for (int round = 1; round <= 3; ++round) {
        const auto name_in_round = [&](int c, int j) {
            std::string name = "r";
            name += std::to_string(round);
            name += name_of(c, j);
            return name;
        };
        std::atomic<int> unprinted{0};
        std::vector<std::thread> clients;
        clients.emplace_back([&] {
            test_support::run_program("/usr/bin/ipptool",
                                      {"-T", "30", "-t", "-f", image, uri, "/usr/share/cups/ipptool/ipp-1.1.test"});
        });
        for (int c = 0; c < 4; ++c) {
            clients.emplace_back([&, c] {
                for (int j = 0; j < 8; ++j) {
                    const std::string name = name_in_round(c, j);
                    switch (j % 4) {
                        case 0: test_support::run_program("/usr/bin/ipptool", {"-T", "30", uri, create_test}); break;
                        case 1:
                            test_support::run_program("/usr/bin/ipptool",
                                                      {"-T", "30", "-d", "jobname=" + name, "-f",
                                                       j % 8 == 1 ? image : document, uri, cancel_test});
                            break;
                        case 2: unprinted += test_support::print_file(*server_, kPcl5c, raster, name) ? 0 : 1; break;
                        default:
                            unprinted += test_support::print_file(*server_, kPcl5c, document, name, low) ? 0 : 1;
                            break;
                    }
                }
            });
        }
        for (std::thread& t : clients) t.join();
        ASSERT_TRUE(server_->alive()) << "round " << round << "\n" << server_->why();
        // Each client's job that completed decodes; one cancelled is closed.
        for (int c = 0; c < 4; ++c) {
            for (int j = 1; j < 8; ++j) {
                const std::string name = name_in_round(c, j);
                const std::string job = server_->output(name);
                if (j % 4 >= 2) {
                    EXPECT_EQ(decode(job).rfind("P6\n", 0), 0U) << name;
                } else if (j % 4 == 1 && !job.empty()) {
                    EXPECT_TRUE(ends_with(job, "\033E\033%-12345X")) << name << " is not closed";
                }
            }
        }
        EXPECT_EQ(unprinted, 0) << "round " << round;
        EXPECT_EQ(test_support::ipptool(*server_, jobs, {"-t"}, uri).status, 0)
            << "round " << round << ": jobs still waiting or printing";
        EXPECT_TRUE(app::unsealed_state(server_->state())) << "round " << round << ": the state file is not whole";
    }
}

}  // namespace
