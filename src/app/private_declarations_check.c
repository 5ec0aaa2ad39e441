/* Holds the program's declarations of PAPPL's private functions
 * (pappl_private.hpp) to PAPPL's own, in PAPPL's source: a declaration that
 * differs from PAPPL's does not compile ("conflicting types"). Built only
 * where CMake is given the source (PCLRASTER_PAPPL_SOURCE), configured. */
#include <pappl/pappl-private.h>

#include "app/pappl_private.hpp"
