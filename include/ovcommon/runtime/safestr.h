// Bounded text functions: they truncate, terminate and return 0 when the
// text does not fit. Capacities count units and include the terminator.
#ifndef OVCOMMON_RUNTIME_SAFESTR_H
#define OVCOMMON_RUNTIME_SAFESTR_H

#include <cstdarg>
#include <cwchar>

#include "ovcommon/runtime/types.h"

OvBool OvStrCopy(char* pszDest, u64 cchDest, const char* pszSrc);
OvBool OvWcsCopy(wchar_t* pszDest, u64 cchDest, const wchar_t* pszSrc);
OvBool OvStrCat(char* pszDest, u64 cchDest, const char* pszSrc);
OvBool OvWcsCat(wchar_t* pszDest, u64 cchDest, const wchar_t* pszSrc);
OvBool OvStrVPrintf(char* pszDest, u64 cchDest, const char* pszFormat, va_list args);
OvBool OvWcsVPrintf(wchar_t* pszDest, u64 cchDest, const wchar_t* pszFormat, va_list args);
OvBool OvStrPrintf(char* pszDest, u64 cchDest, const char* pszFormat, ...)
    __attribute__((format(printf, 3, 4)));
OvBool OvWcsPrintf(wchar_t* pszDest, u64 cchDest, const wchar_t* pszFormat, ...);

#endif
