#include "app/drivers.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app_job.hpp"
#include "app/documents.hpp"
#include "app/file_devices.hpp"
#include "app/icons.hpp"
#include "app/printer_features.hpp"
#include "app/raster_callbacks.hpp"
#include "app/server.hpp"
#include "base/failure.hpp"
#include "pcl/page_request.hpp"
#include "pcl/printer_models.hpp"

namespace app {

namespace {

// Each model's driver: its name, its description and the device ID it is
// matched by; the extension points at the model.
pappl_pr_driver_t kDrivers[] = {
    {pcl::kPcl5c.driver_name, pcl::kPcl5c.model_name, pcl::kPcl5c.device_id,
     const_cast<pcl::PrinterProfile*>(&pcl::kPcl5c)},
    {pcl::kPaintJetXl.driver_name, pcl::kPaintJetXl.model_name, pcl::kPaintJetXl.device_id,
     const_cast<pcl::PrinterProfile*>(&pcl::kPaintJetXl)},
};


// The media sizes a model offers, with its custom range; its first the
// default, with the printer's margins.
void fill_media(const pcl::PrinterProfile& model, pappl_pr_driver_data_t* data) {
    data->num_media = 0;
    for (const pcl::Paper& paper : model.papers) data->media[data->num_media++] = paper.pwg_name;
    if (model.custom_min_pwg != nullptr) {
        data->media[data->num_media++] = model.custom_min_pwg;
        data->media[data->num_media++] = model.custom_max_pwg;
    }
    const pcl::Paper& first = model.papers[0];
    pappl_media_col_t& media = data->media_default;
    std::snprintf(media.size_name, sizeof media.size_name, "%s", first.pwg_name);
    media.size_width = hundredths_of_mm(first.width_pt);
    media.size_length = hundredths_of_mm(first.length_pt);
    media.left_margin = media.right_margin = media.top_margin = media.bottom_margin = model.margin_hundredths_mm;
    media.tracking = PAPPL_MEDIA_TRACKING_CONTINUOUS;
}

// Trays and media types by their IPP keywords; a model without any has the
// one IPP asks for (a main tray of plain paper) and sends nothing for it.
// PAPPL adds the printer's own choice, "auto", to the trays itself: it is
// the default where the model has it, and is not listed again.
void fill_sources_and_types(const pcl::PrinterProfile& model, pappl_pr_driver_data_t* data) {
    constexpr std::string_view kAuto = "auto";
    data->num_source = 0;
    bool has_auto = false;
    const pcl::Paper* loaded[PAPPL_MAX_SOURCE] = {};
    for (const pcl::MediaChoice& tray : model.trays) {
        if (tray.ipp_name == kAuto) {
            has_auto = true;
        } else {
            loaded[data->num_source] = tray.loaded;
            data->source[data->num_source++] = tray.ipp_name;
        }
    }
    if (data->num_source == 0) data->source[data->num_source++] = "main";
    data->num_type = 0;
    for (const pcl::MediaChoice& type : model.media_types) data->type[data->num_type++] = type.ipp_name;
    if (data->num_type == 0) data->type[data->num_type++] = "stationery";
    std::snprintf(data->media_default.source, sizeof data->media_default.source, "%s",
                  has_auto ? kAuto.data() : data->source[0]);
    std::snprintf(data->media_default.type, sizeof data->media_default.type, "%s", data->type[0]);
    // Each tray loaded with the printer's first paper, or with its own (an
    // envelope feeder's envelope).
    for (int i = 0; i < data->num_source; ++i) {
        pappl_media_col_t& ready = data->media_ready[i];
        ready = data->media_default;
        std::snprintf(ready.source, sizeof ready.source, "%s", data->source[i]);
        if (const pcl::Paper* paper = loaded[i]) {
            std::snprintf(ready.size_name, sizeof ready.size_name, "%s", paper->pwg_name);
            ready.size_width = hundredths_of_mm(paper->width_pt);
            ready.size_length = hundredths_of_mm(paper->length_pt);
        }
    }
}

// The vendor options: the render algorithm by a keyword, dark image on or
// off. Beside them, what IPP Everywhere asks to be told that PAPPL does not
// say: the printer renders colours its own way, and Get-Printer-Attributes
// takes no preferred attributes.
struct VendorOption {
    const char* name;
    const char* label;  // as the printer's web page and a print dialog show it
};
constexpr const char* kRenderOption = "render-algorithm";
constexpr const char* kDarkOption = "dark-image";
constexpr VendorOption kVendorOptions[] = {{kRenderOption, "Render Algorithm"}, {kDarkOption, "Dark Image"}};

}  // namespace

std::vector<std::string_view> vendor_option_names() {
    std::vector<std::string_view> names;
    for (const VendorOption& option : kVendorOptions) names.emplace_back(option.name);
    return names;
}

namespace {

void add_attributes(pappl_pr_driver_data_t* data, ipp_t** attributes) {
    data->num_vendor = static_cast<int>(std::size(kVendorOptions));
    for (std::size_t i = 0; i < std::size(kVendorOptions); ++i) data->vendor[i] = kVendorOptions[i].name;
    *attributes = ippNew();
    ippAddString(*attributes, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported", nullptr, "auto");
    ippAddString(*attributes, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr, "auto");
    ippAddBoolean(*attributes, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
    const char* algorithms[std::size(pcl::kRenderAlgorithmNames)];
    for (std::size_t i = 0; i < std::size(algorithms); ++i) algorithms[i] = pcl::kRenderAlgorithmNames[i].keyword;
    ippAddStrings(*attributes, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "render-algorithm-supported",
                  static_cast<int>(std::size(algorithms)), nullptr, algorithms);
    ippAddString(*attributes, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "render-algorithm-default", nullptr, algorithms[0]);
    ippAddBoolean(*attributes, IPP_TAG_PRINTER, "dark-image-supported", 1);
    ippAddBoolean(*attributes, IPP_TAG_PRINTER, "dark-image-default", 0);
}

}  // namespace

std::string vendor_value_refusal(std::string_view option, std::string_view value) {
    if (option == kRenderOption) {
        if (pcl::render_algorithm_named(value)) return "";
        std::string names;
        for (const pcl::RenderAlgorithmName& n : pcl::kRenderAlgorithmNames) {
            names += names.empty() ? "" : ", ";
            names += n.keyword;
        }
        return base::text_of(base::Message::vendor_value, {option, value, names});
    }
    if (option == kDarkOption && value != "true" && value != "false") {
        return base::text_of(base::Message::vendor_value, {option, value, "true, false"});
    }
    return "";
}

std::string option_strings() {
    const auto pair = [](const std::string& key, const char* text) { return "\"" + key + "\" = \"" + text + "\";\n"; };
    std::string strings;
    for (const VendorOption& option : kVendorOptions) strings += pair(option.name, option.label);
    for (const pcl::RenderAlgorithmName& n : pcl::kRenderAlgorithmNames) {
        strings += pair(std::string(kRenderOption) + "." + n.keyword, n.label);
    }
    // The trays and media types in the models' words (each keyword once).
    std::set<std::string> said;
    for (const pappl_pr_driver_t& driver : kDrivers) {
        const auto& model = *static_cast<const pcl::PrinterProfile*>(driver.extension);
        for (const auto& [attribute, choices] : {std::pair{"media-source", model.trays},
                                                 std::pair{"media-type", model.media_types}}) {
            for (const pcl::MediaChoice& c : choices) {
                const std::string key = std::string(attribute) + "." + c.ipp_name;
                if (said.insert(key).second) strings += pair(key, c.label);
            }
        }
    }
    return strings;
}

std::span<pappl_pr_driver_t> drivers() { return kDrivers; }

int hundredths_of_mm(int points) { return static_cast<int>(std::lround(points * 2540.0 / 72.0)); }

const pcl::PrinterProfile* model_of(const char* driver_name) {
    for (const pappl_pr_driver_t& d : kDrivers) {
        if (driver_name != nullptr && std::strcmp(d.name, driver_name) == 0) {
            return static_cast<const pcl::PrinterProfile*>(d.extension);
        }
    }
    return nullptr;
}

bool fill_driver(pappl_system_t* system, const char* driver_name, const char* device_uri, const char*,
                 pappl_pr_driver_data_t* data, ipp_t** attributes, void* settings) {
    const pcl::PrinterProfile* model = model_of(driver_name);
    if (model == nullptr) return false;
    // A new printer's device where it may write (file_devices.hpp); a
    // printer loaded from the state is kept, and its jobs wait saying why.
    const std::string uri = device_uri != nullptr ? device_uri : "";
    if (settings != nullptr && !static_cast<const ServerSettings*>(settings)->loading_state) {
        if (const std::string why = device_refusal(uri); !why.empty()) {
            papplLog(system, PAPPL_LOGLEVEL_ERROR, "%s", base::text_of(base::Message::printer_not_added, {uri, why}).c_str());
            return false;
        }
    }

    data->extension = const_cast<pcl::PrinterProfile*>(model);
    data->rstartjob_cb = start_job;
    data->rstartpage_cb = start_page;
    data->rwriteline_cb = write_line;
    data->rendpage_cb = end_page;
    data->rendjob_cb = end_job;
    data->printfile_cb = send_pcl_file;
    data->testpage_cb = test_page;
    data->status_cb = update_status;
    data->format = kPclType;
    std::snprintf(data->make_and_model, sizeof data->make_and_model, "%s", model->model_name);
    set_icons(model->icon, data->icons);
    // Its supplies' page, which printer-supply-info-uri names (their levels
    // unknown: the printers do not tell).
    data->has_supplies = true;
    data->ppm = data->ppm_color = model->pages_per_minute;
    data->kind = PAPPL_KIND_DOCUMENT | (model->takes_envelopes ? PAPPL_KIND_ENVELOPE | PAPPL_KIND_POSTCARD : 0);
    data->color_supported = PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_COLOR | PAPPL_COLOR_MODE_MONOCHROME;
    data->color_default = PAPPL_COLOR_MODE_AUTO;
    data->content_default = PAPPL_CONTENT_AUTO;
    data->quality_default = IPP_QUALITY_NORMAL;
    data->scaling_default = PAPPL_SCALING_AUTO;
    // IPP asks for one of the four orientations as the default; an image is
    // still turned to fit its paper (print_options.hpp).
    data->orient_default = IPP_ORIENT_PORTRAIT;
    data->raster_types = PAPPL_PWG_RASTER_TYPE_SRGB_8 | PAPPL_PWG_RASTER_TYPE_SGRAY_8;
    data->force_raster_type = PAPPL_PWG_RASTER_TYPE_NONE;
    data->duplex = model->duplex ? PAPPL_DUPLEX_NORMAL : PAPPL_DUPLEX_NONE;
    data->sides_supported = PAPPL_SIDES_ONE_SIDED;
    if (model->duplex) data->sides_supported |= PAPPL_SIDES_TWO_SIDED_LONG_EDGE | PAPPL_SIDES_TWO_SIDED_SHORT_EDGE;
    data->sides_default = PAPPL_SIDES_ONE_SIDED;
    // Lowest first, as IPP lists them (a job's resolution is the printer's
    // default unless it asks one: print_options.hpp).
    std::vector<int> resolutions(model->offered_resolutions.begin(), model->offered_resolutions.end());
    std::sort(resolutions.begin(), resolutions.end());
    data->num_resolution = 0;
    for (int dpi : resolutions) {
        data->x_resolution[data->num_resolution] = data->y_resolution[data->num_resolution] = dpi;
        ++data->num_resolution;
    }
    data->x_default = data->y_default = model->default_resolution;
    data->left_right = data->bottom_top = model->margin_hundredths_mm;
    fill_media(*model, data);
    fill_sources_and_types(*model, data);
    // A printer with a panel shows a message on it (PJL).
    if (model->has_panel) {
        data->identify_cb = identify;
        data->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
        data->identify_default = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
    }
    add_attributes(data, attributes);
    return true;
}

void set_supplies(pappl_printer_t* printer) {
    const pcl::PrinterProfile* model = model_of(papplPrinterGetDriverName(printer));
    if (model == nullptr) return;
    static constexpr struct {
        const char* name;
        pappl_supply_color_t colour;
    } kColours[] = {{"black", PAPPL_SUPPLY_COLOR_BLACK},
                    {"cyan", PAPPL_SUPPLY_COLOR_CYAN},
                    {"magenta", PAPPL_SUPPLY_COLOR_MAGENTA},
                    {"yellow", PAPPL_SUPPLY_COLOR_YELLOW},
                    {"multi-color", PAPPL_SUPPLY_COLOR_MULTIPLE}};
    std::vector<pappl_supply_t> supplies;
    for (const pcl::MarkerSupply& m : model->supplies) {
        pappl_supply_t s{};
        std::snprintf(s.description, sizeof s.description, "%s", m.description);
        for (const auto& c : kColours) {
            if (std::strcmp(c.name, m.colorant) == 0) s.color = c.colour;
        }
        s.is_consumed = true;
        s.level = -1;  // unknown: the printers do not tell
        s.type = m.ink_cartridge ? PAPPL_SUPPLY_TYPE_INK_CARTRIDGE : PAPPL_SUPPLY_TYPE_UNKNOWN;
        supplies.push_back(s);
    }
    papplPrinterSetSupplies(printer, static_cast<int>(supplies.size()), supplies.data());
}

const char* driver_for_device_id(const char* device_id) {
    if (device_id == nullptr) return nullptr;
    cups_option_t* pairs = nullptr;
    const int count = papplDeviceParseID(device_id, &pairs);
    // A key of the ID in its short form or its long one.
    const auto value = [&](const char* short_key, const char* long_key) -> std::string_view {
        const char* v = cupsGetOption(short_key, count, pairs);
        if (v == nullptr) v = cupsGetOption(long_key, count, pairs);
        return v != nullptr ? v : "";
    };
    const char* driver = nullptr;
    if (value("MDL", "MODEL").find("PaintJet XL") != std::string_view::npos) {
        driver = pcl::kPaintJetXl.driver_name;
    } else if (value("CMD", "COMMAND SET").find("PCL") != std::string_view::npos) {
        driver = pcl::kPcl5c.driver_name;
    }
    cupsFreeOptions(count, pairs);
    return driver;
}

const char* driver_for_device(const char*, const char*, const char* device_id, void*) {
    return driver_for_device_id(device_id);
}

}  // namespace app
