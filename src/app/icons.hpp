// The two models' icons (PNG, 48, 128 and 512 pixels square), built into
// the program from src/app/icons/: a colour laser printer for PCL 5c
// printers, a wide inkjet for the PaintJet XL. The PNG files are made from
// their PostScript beside them:
//   gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -dDEVICEWIDTHPOINTS=N
//      -dDEVICEHEIGHTPOINTS=N -r72 -dGraphicsAlphaBits=4 -sOutputFile=M-N.png M.ps
#pragma once

#include <pappl/pappl.h>

namespace app {

// Sets the three icons of the model drawn as `drawing` ("laser" or
// "inkjet") into `icons`.
void set_icons(const char* drawing, pappl_icon_t (&icons)[3]);

}  // namespace app
