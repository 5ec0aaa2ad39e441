// Jobs printed on a PCL 5c interpreter (GhostPCL's gpcl6), as a printer
// prints them onto the whole sheet. Tests skip, saying why, where none is
// found: a user's machine has none.
#pragma once

#include <string>

namespace test_support {

inline constexpr const char* kNoInterpreter =
    "no PCL interpreter at " PCL_INTERPRETER_PATH " (GhostPCL's gpcl6; give one to CMake as PCLRASTER_PCL_INTERPRETER)";

bool interpreter_found();

// The first page of a job printed at `dpi`: the sheet's size in pixels and
// the box around its dark pixels (-1 where it has none).
struct Sheet {
    int cols = 0, rows = 0;
    int left = -1, top = -1, right = -1, bottom = -1;
};
// With `ppm`, the printed sheet itself as a raw PPM.
Sheet print_at(const std::string& job, int dpi, std::string* ppm = nullptr);
inline Sheet print_at_300_dpi(const std::string& job) { return print_at(job, 300); }

// How many sheets' sides the job prints (at a low resolution, for speed).
int pages_printed(const std::string& job);

}  // namespace test_support
