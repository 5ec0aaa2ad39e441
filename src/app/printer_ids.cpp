#include "app/printer_ids.hpp"

#include <algorithm>
#include <mutex>

namespace {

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

pappl_printer_t* app::create_printer(pappl_system_t* system, int printer_id, const char* printer_name,
                                     const char* driver_name, const char* device_id, const char* device_uri,
                                     decltype(&papplPrinterCreate) next) {
    if (next == nullptr) return nullptr;
    if (printer_id != 0) return next(system, printer_id, printer_name, driver_name, device_id, device_uri);
    // Two printers made at once must not take one number, nor a printer
    // the number of one deleted before it.
    static std::mutex numbering;
    static int last = 0;
    const std::lock_guard lock(numbering);
    last = std::max(last + 1, next_printer_id(system));
    return next(system, last, printer_name, driver_name, device_id, device_uri);
}
