// The printer application's panel and web pages: identify, icons and supplies,
// the vendor options' labels.
#include <gtest/gtest.h>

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
// printer-icons, and a page of its supplies.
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
    // The supplies' page that printer-supply-info-uri names is there.
    EXPECT_NE(web_resource(*server_, "/" + kPcl5c + "/supplies").find("Supplies"), std::string::npos);
}

// The vendor options show labels on the printer's web page, in English
// whatever the reader's language, and their strings' languages are said
// at most once however often the printer is asked (PAPPL 1.3.1 repeats
// them, more with each Get-Printer-Attributes).
TEST_F(PrinterApp, VendorOptionsShowTheirLabels) {
    for (const char* language : {"en-US,en;q=0.9", "de-DE,de;q=0.9"}) {
        const std::string page = web_resource(*server_, "/" + kPcl5c + "/printing", true, language);
        for (const char* label :
             {"<th>Render algorithm:</th>", "<option value=\"error-diffusion\">Error diffusion</option>",
              "<option value=\"cluster-dither\">Cluster dither</option>", "<th>Dark image:</th>"}) {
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

}  // namespace
