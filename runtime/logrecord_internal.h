// Pieces of FillProcessInfo that tests drive with their own input.
#ifndef OVCOMMON_RUNTIME_LOGRECORD_INTERNAL_H
#define OVCOMMON_RUNTIME_LOGRECORD_INTERNAL_H

#include "ovcommon/runtime/types.h"

// Copies the text after the last "/" of pszLink, cut to cchOut - 1
// characters; empty when there is no "/".
void OvExeNameFromLink(const char* pszLink, char* pszOut, u32 cchOut);

#endif
