// Starts and stops the library once; exit status 0 when both succeeded.
#include "ovcommon.h"

int main() { return OvCommonInit() == OV_OK && OvCommonUninit() == OV_OK ? 0 : 1; }
