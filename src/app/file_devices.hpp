// Where a printer's file: device may write: a file or folder inside the
// server's output folder (output-directory; the spool folder's output/
// unless given), or a printer port (a character device such as
// /dev/usb/lp0). PAPPL (1.3.1 to 1.4.11) writes a file: device's bytes
// wherever its path points, as the server's user. A device elsewhere is refused when
// the printer is made (Create-Printer, the `add` sub-command, the web page),
// naming the folder, and again when it is opened (a printer kept in a state
// file from before); the path is taken with its links resolved, so that no
// link leads out of the folder. A job's file in a folder is named after its
// number and its name, so that no job's file replaces another's. The
// printers' driver callback refuses such a device (drivers.cpp); the
// program takes over papplDeviceOpen for the rest.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace app {

// Sets the output folder, once, as the server starts (made when missing).
// False when it cannot be made or is no folder.
bool set_output_folder(const std::string& folder);

// Why `device_uri` may not be a printer's device: empty when it may (any
// device that is not file:, and file: devices in the output folder or on a
// printer port).
std::string device_refusal(const std::string& device_uri);

// papplDeviceOpen, taken over: a device where it may write, a folder's job
// file named after its job's number and name, and every try told to the
// job (device_reach.hpp).
pappl_device_t* open_device(const char* device_uri, const char* name, pappl_deverror_cb_t err_cb, void* err_data,
                            decltype(&papplDeviceOpen) next);

}  // namespace app
