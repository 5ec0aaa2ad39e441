#include "app/printer_ids.hpp"

#include <pappl/pappl.h>

#include "app/file_devices.hpp"
#include "base/failure.hpp"

#include <algorithm>
#include <mutex>

#include "app/takeovers.hpp"

namespace {

using Create = pappl_printer_t* (*)(pappl_system_t*, int, const char*, const char*, const char*, const char*);

Create library_create() {
    static const Create found = app::library_function<Create>("papplPrinterCreate");
    return found;
}

// One past the highest number a printer of `system` has, and past the one
// PAPPL would give.
int next_printer_id(pappl_system_t* system) {
    int next = papplSystemGetNextPrinterID(system);
    papplSystemIteratePrinters(
        system,
        [](pappl_printer_t* printer, void* data) {
            int& n = *static_cast<int*>(data);
            n = std::max(n, papplPrinterGetID(printer) + 1);
        },
        &next);
    return next;
}

}  // namespace

std::string app::printer_ids_missing() { return takeovers_missing({"papplPrinterCreate"}); }

// PAPPL's function, taken over (the program's definition comes before the
// library's); its name is PAPPL's.
extern "C" pappl_printer_t* papplPrinterCreate(pappl_system_t* system, int printer_id, const char* printer_name,
                                               const char* driver_name, const char* device_id, const char* device_uri) {
    const Create next = library_create();
    if (next == nullptr) return nullptr;
    // A new printer's device where it may write (file_devices.hpp).
    if (const std::string why = app::device_refusal(device_uri != nullptr ? device_uri : "");
        printer_id == 0 && !why.empty()) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "%s",
                 base::text_of(base::Message::printer_not_added, {printer_name, why}).c_str());
        return nullptr;
    }
    if (printer_id != 0) return next(system, printer_id, printer_name, driver_name, device_id, device_uri);
    // Two printers made at once must not take one number, nor a printer
    // the number of one deleted before it.
    static std::mutex numbering;
    static int last = 0;
    const std::lock_guard lock(numbering);
    last = std::max(last + 1, next_printer_id(system));
    return next(system, last, printer_name, driver_name, device_id, device_uri);
}
