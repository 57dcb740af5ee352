// Pieces of the system identification that tests drive with their own input.
#ifndef OVCOMMON_RUNTIME_SYSINFO_INTERNAL_H
#define OVCOMMON_RUNTIME_SYSINFO_INTERNAL_H

#include "ovcommon/runtime/types.h"

// Parses a kernel release text such as "5.10.0-8-amd64" into 5, 10, 0.
void OvParseKernelRelease(const char* pszRelease, u32* pu4Major, u32* pu4Minor, u32* pu4Patch);

// Fills pszText (OV_PATH_CCH bytes) with the first trimmed line of the
// issue command, else of the lsb command, else the kernel fallback.
void OvBuildOsDescription(const char* pszIssueCmd, const char* pszLsbCmd, char* pszText);

#endif
