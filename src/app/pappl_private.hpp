/* PAPPL's private functions that the program takes over (takeovers.def),
 * and those it calls (web pages of a printer's and the system's, which
 * web_pages.hpp wraps; the mark of a change to save, state_file.hpp),
 * declared once, as PAPPL 1.3.1, 1.4.9 and 1.4.11 declare them in their
 * private headers (job-private.h, printer-private.h, client-private.h,
 * system-private.h, mainloop-private.h, dnssd-private.h), which PAPPL does
 * not install. The program's definitions (takeovers.cpp) must match these.
 * Where a build is given PAPPL's source (PCLRASTER_PAPPL_SOURCE), these
 * are compiled, as C, beside PAPPL's own declarations, so that a PAPPL that
 * changes one does not build (private_declarations_check.c): the header
 * is C as well as C++ for it. */
#pragma once

#include <pappl/pappl.h>
#include <stdbool.h>
#include <stddef.h>
#include <sys/types.h>

/* PAPPL's DNS-SD client on Linux: Avahi's. */
struct AvahiClient;

#ifdef __cplusplus
extern "C" {
#endif

/* NOLINTBEGIN(bugprone-reserved-identifier): the names are PAPPL's. */
void* _papplJobProcess(pappl_job_t* job);
void _papplJobProcessRaster(pappl_job_t* job, pappl_client_t* client);
void _papplJobCopyDocumentData(pappl_client_t* client, pappl_job_t* job);
void _papplJobProcessIPP(pappl_client_t* client);
void _papplPrinterProcessIPP(pappl_client_t* client);
http_status_t _papplClientIsAuthorizedForGroup(pappl_client_t* client, bool allow_remote, const char* group,
                                               gid_t groupid);
void _papplSystemProcessIPP(pappl_client_t* client);
char* _papplMainloopGetServerPath(const char* base_name, uid_t uid, char* buffer, size_t bufsize);
struct AvahiClient* _papplDNSSDInit(pappl_system_t* system);
void _papplPrinterWebHome(pappl_client_t* client, pappl_printer_t* printer);
void _papplPrinterWebDelete(pappl_client_t* client, pappl_printer_t* printer);
/* cups_len_t, as PAPPL names it, is int with libcups 2. */
void _papplSystemWebConfigFinalize(pappl_system_t* system, int num_form, cups_option_t* form);
void _papplPrinterWebConfigFinalize(pappl_printer_t* printer, int num_form, cups_option_t* form);
void _papplSystemWebLogs(pappl_client_t* client, pappl_system_t* system);
void _papplSystemWebNetwork(pappl_client_t* client, pappl_system_t* system);
void _papplSystemWebSecurity(pappl_client_t* client, pappl_system_t* system);
void _papplSystemConfigChanged(pappl_system_t* system);
/* NOLINTEND(bugprone-reserved-identifier) */

#ifdef __cplusplus
}  /* extern "C" */
#endif
