// Stands in for a vendor's USB-key library: it only has to export the
// twelve names the loader resolves.
#define STUB extern "C" __attribute__((visibility("default"))) int
STUB checkKeyExit() { return 1; }
STUB GetMediaID() { return 2; }
STUB SetUKeyIDRandom() { return 3; }
STUB GetUKeyID() { return 4; }
STUB CryptSign() { return 5; }
STUB DetachedSign() { return 6; }
STUB FreeMemory() { return 7; }
STUB getQENVersion() { return 8; }
STUB GetCert() { return 9; }
STUB GetCertGM() { return 10; }
STUB GetParam() { return 11; }
STUB WriteParam() { return 12; }
