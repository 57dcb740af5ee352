// Certificate internals that tests reach: the validity and the whole build
// at a given UTC time, and the CA record itself.
#ifndef OVCOMMON_ASN1_X509_INTERNAL_H
#define OVCOMMON_ASN1_X509_INTERNAL_H

#include "ovcommon/asn1/x509.h"
#include "ovcommon/runtime/datetime.h"

// Validity SEQUENCE from now to 30 years later (29 February to 1 March when
// that year has none); UTCTime when both years are below 2050, else
// GeneralizedTime for both.
u32 OvP7NewValidity(const DateTime* now, BerNode** out);
// OvP7BuildCertificate with now as the current UTC time.
u32 OvP7BuildCertificateAt(const DateTime* now, const KeyContainer* issuerKey, const u8* issuerName,
                           u32 issuerNameLen, const KeyContainer* subjectKey, const u8* subjectName,
                           u32 subjectNameLen, i32 usage, u8* out, u32* outLen);

extern CaRecord g_ovCaRecord;

#endif
