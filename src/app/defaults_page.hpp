// A printer's Printing Defaults page, written by the program in place of
// PAPPL's, whose form (1.3.1 to 1.4.11) offers neither the printer's own
// choice of tray ("auto", the default) nor manual feed, so that saving it
// for any other change moves the default tray to the first one. Anyone
// sees the defaults; an administrator changes them. Each setting is offered
// with every value the printer takes, the current one chosen, so that a
// form saved keeps what it does not change; trays and media types are
// named as the models' table names them.
#pragma once

#include <pappl/pappl.h>

namespace app {

// The page (a resource callback; `printer` is the printer).
bool defaults_page(pappl_client_t* client, void* printer);

// Its Media page, in place of PAPPL's (which leaves manual feed out and
// names the trays in words of its own): each tray the printer loads, with
// the paper and media type it holds, in the models' words, the same
// rights.
bool media_page(pappl_client_t* client, void* printer);

}  // namespace app
