// Where a printer's file: device may write: a file or folder inside the
// server's output folder (output-directory; the spool folder's output/
// unless given), or a printer port (a character device such as
// /dev/usb/lp0). PAPPL 1.3.1 writes a file: device's bytes wherever its
// path points, as the server's user. A device elsewhere is refused when
// the printer is made (Create-Printer, the `add` sub-command, the web page),
// naming the folder, and again when it is opened (a printer kept in a state
// file from before); the path is taken with its links resolved, so that no
// link leads out of the folder. A job's file in a folder is named after its
// number and its name, so that no job's file replaces another's. The
// program takes over papplPrinterCreate
// (printer_ids.hpp) and papplDeviceOpen for it. Checked with PAPPL 1.3.1,
// as the job gate is.
#pragma once

#include <string>

namespace app {

// Sets the output folder, once, as the server starts (made when missing).
// False when it cannot be made or is no folder.
bool set_output_folder(const std::string& folder);

// Why `device_uri` may not be a printer's device: empty when it may (any
// device that is not file:, and file: devices in the output folder or on a
// printer port).
std::string device_refusal(const std::string& device_uri);

// Empty when the program's papplDeviceOpen stands before PAPPL's; else why
// not.
std::string file_devices_missing();

}  // namespace app
