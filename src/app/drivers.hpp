// The printer application's drivers, one for each printer model of the
// models' table: what PAPPL shows IPP clients of a printer (resolutions,
// media sizes, trays, media types, sides, qualities, the vendor options
// render-algorithm and dark-image) follows from the model's record, and the
// callbacks that print a page are raster_callbacks.hpp's.
#pragma once

#include <pappl/pappl.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pcl/printer_profile.hpp"

namespace app {

// PAPPL's list of drivers: each model's driver name, description and the
// IEEE 1284 device ID it is matched by.
std::span<pappl_pr_driver_t> drivers();

// A length in points (1/72 inch) in IPP's hundredths of a millimetre.
int hundredths_of_mm(int points);

// The model a driver name stands for; null for no driver of ours.
const pcl::PrinterProfile* model_of(const char* driver_name);

// PAPPL's driver callback: fills the printer's driver data and its extra
// IPP attributes (the vendor options' supported values) for a model.
bool fill_driver(pappl_system_t* system, const char* driver_name, const char* device_uri, const char* device_id,
                 pappl_pr_driver_data_t* data, ipp_t** attributes, void* context);

// The vendor options' labels, those of their values, and the words of the
// models' trays and media types, in the strings format of PAPPL's
// localizations ("render-algorithm" = "Render Algorithm";): the strings a
// printer's printer-strings-uri names, from which a client (CUPS's
// driverless queue among them) takes its words.
std::string option_strings();

// The drivers' own options (vendor options), by their IPP names.
std::vector<std::string_view> vendor_option_names();

// Why a vendor option's value is refused ("render-algorithm 'x' is not one
// of ..."); empty for a value it takes, and for an option of PAPPL's.
std::string vendor_value_refusal(std::string_view option, std::string_view value);

// A printer's marker supplies (its inks or toners), their levels unknown.
void set_supplies(pappl_printer_t* printer);

// PAPPL's auto-add callback: the driver for a printer PAPPL finds on USB by
// its IEEE 1284 device ID (a PaintJet XL by its model, a PCL 5c printer by
// PCL among its command sets); null for another.
const char* driver_for_device(const char* device_info, const char* device_uri, const char* device_id, void* context);

// The driver name the auto-add callback gives for a device ID (tested on
// its own).
const char* driver_for_device_id(const char* device_id);

}  // namespace app
