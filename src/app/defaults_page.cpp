/*
 * Serves two web pages of a printer, one for its printing defaults and one for the paper in its
 * trays. settings_page is the path of both: it finds the model, signs the client in, saves a
 * posted form, then writes the page, so that a post is answered with the settings as the printer
 * now holds them. Each page brings a save function, which makes its changes inside posted_form,
 * and a write function, which turns the driver data into lists of Offers. Both edit or read one
 * local copy of that data, and the printer changes when a save function hands the copy back.
 */
#include "app/defaults_page.hpp"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/administration.hpp"
#include "app/drivers.hpp"
#include "app/state_file.hpp"
#include "pcl/page_request.hpp"

namespace {

// A value a setting's list offers, with its words.
struct Offer {
    // What the browser sends back when this entry is chosen, so it has to be a keyword the saving
    // side knows.
    std::string value;
    // For the reader alone; saving does not look at it.
    std::string label;
};

// A setting's value by its keyword in the form.
template <typename T>
struct Keyword {
    T value;
    const char* keyword;
};

// The order of a table is the order of its list on the page. A value missing from a table can be
// neither offered nor accepted, as offers, keyword_of and value_of all go by it.
constexpr Keyword<pappl_color_mode_t> kColourModes[] = {
    {PAPPL_COLOR_MODE_AUTO, "auto"}, {PAPPL_COLOR_MODE_COLOR, "color"}, {PAPPL_COLOR_MODE_MONOCHROME, "monochrome"}};
constexpr Keyword<pappl_content_t> kContents[] = {{PAPPL_CONTENT_AUTO, "auto"},
                                                  {PAPPL_CONTENT_GRAPHIC, "graphic"},
                                                  {PAPPL_CONTENT_PHOTO, "photo"},
                                                  {PAPPL_CONTENT_TEXT, "text"},
                                                  {PAPPL_CONTENT_TEXT_AND_GRAPHIC, "text-and-graphic"}};
constexpr Keyword<pappl_scaling_t> kScalings[] = {{PAPPL_SCALING_AUTO, "auto"},
                                                  {PAPPL_SCALING_AUTO_FIT, "auto-fit"},
                                                  {PAPPL_SCALING_FILL, "fill"},
                                                  {PAPPL_SCALING_FIT, "fit"},
                                                  {PAPPL_SCALING_NONE, "none"}};
constexpr Keyword<pappl_sides_t> kSides[] = {{PAPPL_SIDES_ONE_SIDED, "one-sided"},
                                             {PAPPL_SIDES_TWO_SIDED_LONG_EDGE, "two-sided-long-edge"},
                                             {PAPPL_SIDES_TWO_SIDED_SHORT_EDGE, "two-sided-short-edge"}};
// Enumerations by their numbers, as PAPPL's localizations key them
// ("print-quality.3").
constexpr Keyword<ipp_quality_t> kQualities[] = {
    {IPP_QUALITY_DRAFT, "3"}, {IPP_QUALITY_NORMAL, "4"}, {IPP_QUALITY_HIGH, "5"}};
constexpr Keyword<ipp_orient_t> kOrientations[] = {{IPP_ORIENT_PORTRAIT, "3"},
                                                   {IPP_ORIENT_LANDSCAPE, "4"},
                                                   {IPP_ORIENT_REVERSE_LANDSCAPE, "5"},
                                                   {IPP_ORIENT_REVERSE_PORTRAIT, "6"},
                                                   {IPP_ORIENT_NONE, "7"}};

// This one string is the form field's name, the vendor option's name and, with "-default" added,
// the attribute vendor_default reads, so the three cannot drift apart.
constexpr const char* kRenderAlgorithm = "render-algorithm";
constexpr const char* kDarkImage = "dark-image";

// Words of the reader's language for a key ("print-quality.3"): PAPPL's
// localization, else `fallback`.
std::string localized(pappl_client_t* client, const std::string& key, const std::string& fallback) {
    // PAPPL hands the key back when it has no words for it. The characters are compared, so that
    // the reader sees the fallback and not "print-quality.3".
    const char* text = papplClientGetLocString(client, key.c_str());
    return text != nullptr && key != text ? std::string(text) : fallback;
}

// Gives an empty string for a value the table lacks; setting_row then marks no entry as selected,
// and a browser shows the first.
template <typename T, std::size_t N>
std::string keyword_of(const Keyword<T> (&table)[N], T value) {
    for (const Keyword<T>& k : table) {
        if (k.value == value) return k.keyword;
    }
    return "";
}

// The way back from keyword_of. A field the form did not send (null) and an unknown keyword both
// give nothing, on which apply_form leaves the setting as it was.
template <typename T, std::size_t N>
std::optional<T> value_of(const Keyword<T> (&table)[N], const char* keyword) {
    if (keyword == nullptr) return std::nullopt;
    for (const Keyword<T>& k : table) {
        if (std::string(k.keyword) == keyword) return k.value;
    }
    return std::nullopt;
}

// A table's values (those `takes`) with the reader's words for each.
template <typename T, std::size_t N, typename Takes>
std::vector<Offer> offers(pappl_client_t* client, const char* attribute, const Keyword<T> (&table)[N], Takes takes) {
    std::vector<Offer> list;
    for (const Keyword<T>& k : table) {
        if (takes(k.value)) {
            // For "print-color-mode" and "color" the key is "print-color-mode.color", and the
            // label is plain "color" where that has no translation.
            list.push_back({k.keyword, localized(client, std::string(attribute) + "." + k.keyword, k.keyword)});
        }
    }
    return list;
}

// 600 by 600 gives "600dpi", 1200 by 600 gives "1200x600dpi". write_form offers these strings and
// apply_form compares with them, so a change of form here holds for both.
std::string resolution_keyword(int x, int y) {
    return x == y ? std::to_string(x) + "dpi" : std::to_string(x) + "x" + std::to_string(y) + "dpi";
}

// The value of a vendor option's default, as text ("error-diffusion",
// "true").
std::string vendor_default(pappl_printer_t* printer, const char* option) {
    // The attributes are a copy that the caller has to delete, and the text is taken out of it
    // before it goes.
    const std::unique_ptr<ipp_t, decltype(&ippDelete)> attributes(papplPrinterGetDriverAttributes(printer), ippDelete);
    ipp_attribute_t* found =
        ippFindAttribute(attributes.get(), (std::string(option) + "-default").c_str(), IPP_TAG_ZERO);
    if (found == nullptr) return "";
    char text[256] = "";
    // A boolean comes out as "true" or "false", the two values that write_form offers for
    // dark-image.
    ippAttributeString(found, text, sizeof text);
    return text;
}

// A row of the form: a setting's name and its list, the current value
// chosen; an administrator's to change.
void setting_row(pappl_client_t* client, const char* name, const std::vector<Offer>& list, const std::string& chosen,
                 bool changeable) {
    papplClientHTMLPuts(client, "              <tr><th>");
    // The name does double duty, as the key of the row's translated heading and as the name of the
    // posted field.
    papplClientHTMLEscape(client, papplClientGetLocString(client, name), 0);
    // A browser leaves a disabled select out of what it posts. This just shapes the page: whether
    // a post may change anything is settled in settings_page.
    papplClientHTMLPrintf(client, ":</th><td><select name=\"%s\"%s>", name, changeable ? "" : " disabled");
    for (const Offer& offer : list) {
        papplClientHTMLPrintf(client, "<option value=\"%s\"%s>", offer.value.c_str(),
                              offer.value == chosen ? " selected" : "");
        papplClientHTMLEscape(client, offer.label.c_str(), 0);
        papplClientHTMLPuts(client, "</option>");
    }
    papplClientHTMLPuts(client, "</select></td></tr>\n");
}

// The trays, as the model lists them (its own choice and manual feed
// among them), each loaded tray with its paper.
std::vector<Offer> tray_offers(pappl_client_t* client, const pcl::PrinterProfile& model,
                               const pappl_pr_driver_data_t& data) {
    std::vector<Offer> list;
    for (const pcl::MediaChoice& tray : model.trays) {
        std::string label = tray.label;
        // source and media_ready run in parallel, so index i means the same tray in both. A tray
        // of the model that the driver data does not list keeps its plain label.
        for (int i = 0; i < data.num_source; ++i) {
            const pappl_media_col_t& ready = data.media_ready[i];
            // An empty size name means no paper is known for the tray. With A4 loaded, "Tray 1"
            // becomes "Tray 1: A4", or "Tray 1: iso_a4_210x297mm" without a translation.
            if (std::string(data.source[i]) == tray.ipp_name && ready.size_name[0] != '\0') {
                label += ": " + localized(client, std::string("media.") + ready.size_name, ready.size_name);
            }
        }
        list.push_back({tray.ipp_name, label});
    }
    return list;
}

// The labels are the model's own words and are not looked up in a translation. Both pages use this
// list.
std::vector<Offer> media_type_offers(const pcl::PrinterProfile& model) {
    std::vector<Offer> list;
    for (const pcl::MediaChoice& type : model.media_types) list.push_back({type.ipp_name, type.label});
    return list;
}

// The default tray `source`: a loaded tray's paper as the default's, the
// printer's own choice or manual feed with the paper the default has.
void choose_tray(const pcl::PrinterProfile& model, pappl_pr_driver_data_t& data, const std::string& source) {
    for (int i = 0; i < data.num_source; ++i) {
        if (source == data.source[i]) {
            // Set aside as a copy, because the next assignment overwrites the whole default, its
            // type included. The size follows the tray; the type stays the one chosen for the
            // default.
            const std::string type = data.media_default.type;
            data.media_default = data.media_ready[i];
            std::snprintf(data.media_default.type, sizeof data.media_default.type, "%s", type.c_str());
            return;
        }
    }
    // Reached when the source is none of the driver data's trays. Just the source is changed, so
    // the default keeps its size, and a name the model does not know changes nothing.
    for (const pcl::MediaChoice& tray : model.trays) {
        if (source == tray.ipp_name) {
            std::snprintf(data.media_default.source, sizeof data.media_default.source, "%s", tray.ipp_name);
        }
    }
}

// The form's settings into the driver's defaults and the vendor options.
void apply_form(const pcl::PrinterProfile& model, int num_form, cups_option_t* form, pappl_pr_driver_data_t& data,
                int& num_vendor, cups_option_t*& vendor) {
    // Null for a field that was not posted, so each setting below is changed only when the form
    // carries it.
    const auto field = [&](const char* name) { return cupsGetOption(name, num_form, form); };
    if (const char* source = field("media-source")) choose_tray(model, data, source);
    if (const char* type = field("media-type")) {
        for (const pcl::MediaChoice& t : model.media_types) {
            if (std::string(type) == t.ipp_name) {
                // What is copied is the model's keyword, not the posted text; a type the model
                // lacks leaves the default alone.
                std::snprintf(data.media_default.type, sizeof data.media_default.type, "%s", t.ipp_name);
            }
        }
    }
    if (const auto v = value_of(kOrientations, field("orientation-requested"))) data.orient_default = *v;
    if (const auto v = value_of(kColourModes, field("print-color-mode"))) data.color_default = *v;
    if (const auto v = value_of(kContents, field("print-content-optimize"))) data.content_default = *v;
    if (const auto v = value_of(kScalings, field("print-scaling"))) data.scaling_default = *v;
    if (const auto v = value_of(kQualities, field("print-quality"))) data.quality_default = *v;
    // sides_supported is a set of bits. A keyword the table knows but this printer cannot do, such
    // as two-sided on a one-sided model, is dropped here.
    if (const auto v = value_of(kSides, field("sides")); v && (data.sides_supported & *v) != 0) {
        data.sides_default = *v;
    }
    if (const char* resolution = field("printer-resolution")) {
        // The posted text is not parsed but compared with the printer's own resolutions, so x and
        // y are set together and to a listed pair.
        for (int i = 0; i < data.num_resolution; ++i) {
            if (resolution_keyword(data.x_resolution[i], data.y_resolution[i]) == resolution) {
                data.x_default = data.x_resolution[i];
                data.y_default = data.y_resolution[i];
            }
        }
    }
    // These two have no member in the driver data and travel as name and text. cupsAddOption may
    // move the array as it grows, which is why `vendor` is a reference; the caller frees it.
    for (const char* option : {kRenderAlgorithm, kDarkImage}) {
        if (const char* value = field(option)) num_vendor = cupsAddOption(option, value, num_vendor, &vendor);
    }
}

// A form posted by an administrator, checked and handed to `apply`
// (false: the printer refused what it asks), the printer's data read again
// after it: the banner's words.
const char* posted_form(pappl_client_t* client, pappl_printer_t* printer, pappl_pr_driver_data_t& data,
                        const std::function<bool(int, cups_option_t*)>& apply) {
    cups_option_t* form = nullptr;
    const int num_form = papplClientGetForm(client, &form);
    // These words are also the keys under which settings_page looks up a translation, so rewording
    // one parts it from its translation.
    const char* status = "Changes saved.";
    // The order matters: `apply` runs last, on a form that has arrived and that
    // papplClientIsValidForm has accepted.
    if (num_form == 0) {
        status = "Invalid form data.";
    } else if (!papplClientIsValidForm(client, num_form, form)) {
        status = "Invalid form submission.";
    } else if (!apply(num_form, form)) {
        status = "Bad printer defaults.";
    }
    // The form's strings go here, so `apply` must not keep a pointer to any of them.
    cupsFreeOptions(num_form, form);
    // Needed after a refusal too: `apply` has by then changed `data`, and the page would show
    // settings the printer did not take.
    papplPrinterGetDriverData(printer, &data);
    return status;
}

// Applies the Printing Defaults form: the banner's words.
const char* save_form(pappl_client_t* client, pappl_printer_t* printer, const pcl::PrinterProfile& model,
                      pappl_pr_driver_data_t& data) {
    return posted_form(client, printer, data, [&](int num_form, cups_option_t* form) {
        int num_vendor = 0;
        cups_option_t* vendor = nullptr;
        apply_form(model, num_form, form, data, num_vendor, vendor);
        // Up to here just the local copy has changed. The result is held in `taken` so that the
        // vendor options are freed whether or not the printer accepts them.
        const bool taken = papplPrinterSetDriverDefaults(printer, &data, num_vendor, vendor);
        cupsFreeOptions(num_vendor, vendor);
        return taken;
    });
}

// When `changeable` is false the page has the same rows but no form around them, no button and
// disabled lists, so the settings can be read and not posted.
void write_form(pappl_client_t* client, pappl_printer_t* printer, const pcl::PrinterProfile& model,
                const pappl_pr_driver_data_t& data, bool changeable) {
    char path[256] = "";
    papplPrinterGetPath(printer, "printing", path, sizeof path);
    // This also writes the hidden value that papplClientIsValidForm looks for in the post. The
    // closing tag is written by hand at the end, under the same condition.
    if (changeable) papplClientHTMLStartForm(client, path, false);
    papplClientHTMLPuts(client,
                        "          <table class=\"form\">\n"
                        "            <tbody>\n");
    setting_row(client, "media-source", tray_offers(client, model, data), data.media_default.source, changeable);
    setting_row(client, "media-type", media_type_offers(model), data.media_default.type, changeable);
    // A generic lambda, as each table has its own enumeration. It serves the settings whose whole
    // table is offered.
    const auto any = [](auto) { return true; };
    setting_row(client, "orientation-requested", offers(client, "orientation-requested", kOrientations, any),
                keyword_of(kOrientations, data.orient_default), changeable);
    // The modes the printer supports are bits of one number: with automatic and monochrome set,
    // "color" is left out of the list.
    setting_row(client, "print-color-mode",
                offers(client, "print-color-mode", kColourModes,
                       [&](pappl_color_mode_t m) { return (data.color_supported & m) != 0; }),
                keyword_of(kColourModes, data.color_default), changeable);
    // A printer that has one-sided alone gets no row. No "sides" field is then posted, and
    // apply_form keeps the default.
    if (data.sides_supported != PAPPL_SIDES_ONE_SIDED) {
        setting_row(client, "sides",
                    offers(client, "sides", kSides, [&](pappl_sides_t s) { return (data.sides_supported & s) != 0; }),
                    keyword_of(kSides, data.sides_default), changeable);
    }
    setting_row(client, "print-quality", offers(client, "print-quality", kQualities, any),
                keyword_of(kQualities, data.quality_default), changeable);
    setting_row(client, "print-content-optimize", offers(client, "print-content-optimize", kContents, any),
                keyword_of(kContents, data.content_default), changeable);
    setting_row(client, "print-scaling", offers(client, "print-scaling", kScalings, any),
                keyword_of(kScalings, data.scaling_default), changeable);
    std::vector<Offer> resolutions;
    for (int i = 0; i < data.num_resolution; ++i) {
        const std::string keyword = resolution_keyword(data.x_resolution[i], data.y_resolution[i]);
        resolutions.push_back({keyword, keyword});
    }
    setting_row(client, "printer-resolution", resolutions, resolution_keyword(data.x_default, data.y_default),
                changeable);
    std::vector<Offer> algorithms;
    for (const pcl::RenderAlgorithmName& n : pcl::kRenderAlgorithmNames) algorithms.push_back({n.keyword, n.label});
    // The driver data does not hold the vendor options, so their current values are asked of the
    // printer itself.
    setting_row(client, kRenderAlgorithm, algorithms, vendor_default(printer, kRenderAlgorithm), changeable);
    setting_row(client, kDarkImage, {{"false", "Off"}, {"true", "On"}}, vendor_default(printer, kDarkImage),
                changeable);
    if (changeable) {
        papplClientHTMLPrintf(client, "              <tr><th></th><td><input type=\"submit\" value=\"%s\"></td></tr>\n",
                              papplClientGetLocString(client, "Save Changes"));
    }
    papplClientHTMLPuts(client,
                        "            </tbody>\n"
                        "          </table>\n");
    if (changeable) papplClientHTMLPuts(client, "        </form>\n");
}

// The size a loaded tray's select offers: the model's papers, and the
// tray's own where it is none of them (a custom size).
std::vector<Offer> paper_offers(pappl_client_t* client, const pcl::PrinterProfile& model,
                                const pappl_media_col_t& loaded) {
    std::vector<Offer> list;
    // Tells whether the loaded size is among the model's papers and so already has its entry.
    bool listed = false;
    for (const pcl::Paper& paper : model.papers) {
        list.push_back({paper.pwg_name, localized(client, std::string("media.") + paper.pwg_name, paper.name)});
        listed = listed || std::string(paper.pwg_name) == loaded.size_name;
    }
    // Without this entry nothing would be selected, and the browser would show the first paper as
    // if it were loaded. Posted back, a custom size matches no paper in save_media, which leaves
    // the tray's size as it is.
    if (!listed && loaded.size_name[0] != '\0') {
        list.push_back({loaded.size_name, localized(client, std::string("media.") + loaded.size_name, loaded.size_name)});
    }
    return list;
}

// A select of a form, its name of its own (PAPPL's names are the settings',
// which one page's trays share).
void select_cell(pappl_client_t* client, const std::string& name, const std::vector<Offer>& list,
                 const std::string& chosen, bool changeable) {
    // Unlike in setting_row, the name is no translation key here but a field such as "tray0-size".
    papplClientHTMLPrintf(client, "<select name=\"%s\"%s>", name.c_str(), changeable ? "" : " disabled");
    for (const Offer& offer : list) {
        papplClientHTMLPrintf(client, "<option value=\"%s\"%s>", offer.value.c_str(),
                              offer.value == chosen ? " selected" : "");
        papplClientHTMLEscape(client, offer.label.c_str(), 0);
        papplClientHTMLPuts(client, "</option>");
    }
    papplClientHTMLPuts(client, "</select>");
}

// The loaded trays' papers and media types from a form posted by an
// administrator: the banner's words.
const char* save_media(pappl_client_t* client, pappl_printer_t* printer, const pcl::PrinterProfile& model,
                       pappl_pr_driver_data_t& data) {
    return posted_form(client, printer, data, [&](int num_form, cups_option_t* form) {
        for (int i = 0; i < data.num_source; ++i) {
            // A reference, so the edits land in data.media_ready, which goes to the printer as a
            // whole below.
            pappl_media_col_t& ready = data.media_ready[i];
            // The number is the tray's place in data.source, as in write_media_form: the first
            // tray posts "tray0-size" and "tray0-type". Both functions have to count alike, or one
            // tray's paper is saved to another.
            const std::string field = "tray" + std::to_string(i);
            if (const char* size = cupsGetOption((field + "-size").c_str(), num_form, form)) {
                for (const pcl::Paper& paper : model.papers) {
                    if (std::string(size) != paper.pwg_name) continue;
                    std::snprintf(ready.size_name, sizeof ready.size_name, "%s", paper.pwg_name);
                    // The dimensions change with the name, or the tray would claim one size and
                    // measure another. The model counts in points, PAPPL in hundredths of a
                    // millimetre: 612 points, 8.5 inches, are 21590.
                    ready.size_width = app::hundredths_of_mm(paper.width_pt);
                    ready.size_length = app::hundredths_of_mm(paper.length_pt);
                }
            }
            if (const char* type = cupsGetOption((field + "-type").c_str(), num_form, form)) {
                for (const pcl::MediaChoice& t : model.media_types) {
                    if (std::string(type) == t.ipp_name) {
                        std::snprintf(ready.type, sizeof ready.type, "%s", t.ipp_name);
                    }
                }
            }
        }
        // All trays go in one call, those the form left alone with their old values, and a false
        // result becomes the banner of a refusal.
        return papplPrinterSetReadyMedia(printer, data.num_source, data.media_ready);
    });
}

// The label of a model's tray of an IPP keyword.
std::string tray_label(const pcl::PrinterProfile& model, const char* keyword) {
    for (const pcl::MediaChoice& tray : model.trays) {
        if (std::string(keyword) == tray.ipp_name) return tray.label;
    }
    // A source the model does not list is still shown, under its keyword.
    return keyword;
}

// Writes a row for each source of the driver data, not for each tray of the model, since those are
// the places media_ready has an entry for. Size and type stand side by side in one cell.
void write_media_form(pappl_client_t* client, pappl_printer_t* printer, const pcl::PrinterProfile& model,
                      const pappl_pr_driver_data_t& data, bool changeable) {
    char path[256] = "";
    papplPrinterGetPath(printer, "media", path, sizeof path);
    if (changeable) papplClientHTMLStartForm(client, path, false);
    papplClientHTMLPuts(client,
                        "          <table class=\"form\">\n"
                        "            <tbody>\n");
    for (int i = 0; i < data.num_source; ++i) {
        const pappl_media_col_t& ready = data.media_ready[i];
        const std::string field = "tray" + std::to_string(i);
        papplClientHTMLPuts(client, "              <tr><th>");
        papplClientHTMLEscape(client, tray_label(model, data.source[i]).c_str(), 0);
        papplClientHTMLPuts(client, ":</th><td>");
        select_cell(client, field + "-size", paper_offers(client, model, ready), ready.size_name, changeable);
        papplClientHTMLPuts(client, " ");
        select_cell(client, field + "-type", media_type_offers(model), ready.type, changeable);
        papplClientHTMLPuts(client, "</td></tr>\n");
    }
    if (changeable) {
        papplClientHTMLPrintf(client, "              <tr><th></th><td><input type=\"submit\" value=\"%s\"></td></tr>\n",
                              papplClientGetLocString(client, "Save Changes"));
    }
    papplClientHTMLPuts(client,
                        "            </tbody>\n"
                        "          </table>\n");
    if (changeable) papplClientHTMLPuts(client, "        </form>\n");
}

// One of the two pages: its title, how a posted form is saved, how the
// form is written.
using SaveForm = const char* (*)(pappl_client_t*, pappl_printer_t*, const pcl::PrinterProfile&,
                                 pappl_pr_driver_data_t&);
using WriteForm = void (*)(pappl_client_t*, pappl_printer_t*, const pcl::PrinterProfile&,
                           const pappl_pr_driver_data_t&, bool);

// Gives false in one case, a driver without a known model, and that before anything is written.
// The sign-in code is used twice, to let a post through and to decide whether the lists can be
// changed.
bool settings_page(pappl_client_t* client, pappl_printer_t* printer, const char* title, SaveForm save,
                   WriteForm write) {
    const pcl::PrinterProfile* model = app::model_of(papplPrinterGetDriverName(printer));
    if (model == nullptr) return false;
    const http_status_t code = app::sign_in_web_client(client);
    pappl_pr_driver_data_t driver{};
    // Read before a post is handled, because the save functions start from the present settings
    // and change just what the form carries.
    papplPrinterGetDriverData(printer, &driver);
    const char* status = nullptr;
    if (papplClientGetMethod(client) == HTTP_STATE_POST) {
        // True ends the request here: nothing is saved, and this function writes no page.
        if (!app::web_administrator(client, code)) return true;
        status = save(client, printer, *model, driver);
        // Follows each post that came this far, one with a refused form included.
        app::save_now(papplPrinterGetSystem(printer));
    }
    papplClientHTMLPrinterHeader(client, printer, title, 0, nullptr, nullptr);
    // A plain visit leaves the status null and shows no banner.
    if (status != nullptr) {
        papplClientHTMLPrintf(client, "          <div class=\"banner\">%s</div>\n",
                              papplClientGetLocString(client, status));
    }
    // `driver` is what posted_form read back after a post. Any sign-in code other than
    // HTTP_STATUS_CONTINUE makes the page read-only.
    write(client, printer, *model, driver, code == HTTP_STATUS_CONTINUE);
    papplClientHTMLPrinterFooter(client);
    return true;
}

}  // namespace

// `data` has to be the printer the page belongs to, as the cast takes it for one without a test.
bool app::media_page(pappl_client_t* client, void* data) {
    return settings_page(client, static_cast<pappl_printer_t*>(data), "Media", save_media, write_media_form);
}

bool app::defaults_page(pappl_client_t* client, void* data) {
    return settings_page(client, static_cast<pappl_printer_t*>(data), "Printing Defaults", save_form, write_form);
}
