// Walks whose cost must grow linearly with the input:
// - the PFX import over a key bag and N certificate bags, each with its own
//   localKeyId, nested in one safeContentsBag, without MAC; the last one
//   pairs with the key. Up to 10,000 bags are read; beyond, the import
//   stops at the bound, so from 25k to 100k bags only the decode grows.
// - OvDerStringToName over N pairs "CN=a".
// Goal: each walk at 100k takes less than 5 times its time at 25k (and the
// PFX walk at 9998, the most that is read whole, less than 5 times its
// time at 2500).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "ovcommon.h"

namespace {

using Bytes = std::vector<u8>;

Bytes Tlv(u8 tag, const Bytes& content) {
  Bytes out{tag};
  const size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<u8>(n));
  } else {
    u8 octets = 0;
    for (size_t v = n; v != 0; v >>= 8) ++octets;
    out.push_back(static_cast<u8>(0x80 | octets));
    for (int i = octets - 1; i >= 0; --i) out.push_back(static_cast<u8>(n >> (8 * i)));
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Seq(std::initializer_list<Bytes> parts) { return Tlv(0x30, Cat(parts)); }

// DER of the OIDs used: PKCS#12 bag types 1.2.840.113549.1.12.10.1.x,
// data 1.2.840.113549.1.7.1, localKeyId 1.2.840.113549.1.9.21 and
// x509Certificate 1.2.840.113549.1.9.22.1.
Bytes BagOid(u8 x) { return {0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x0A, 0x01, x}; }
const Bytes kDataOid = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
const Bytes kLocalKeyIdOid = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x15};
const Bytes kX509Oid = {0x06, 0x0A, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x16, 0x01};

Bytes Bag(u8 type, const Bytes& value, u32 id) {
  const Bytes idBytes = {static_cast<u8>(id >> 24), static_cast<u8>(id >> 16), static_cast<u8>(id >> 8),
                         static_cast<u8>(id)};
  const Bytes attrs = Tlv(0x31, Seq({kLocalKeyIdOid, Tlv(0x31, Tlv(0x04, idBytes))}));
  return Seq({BagOid(type), Tlv(0xA0, value), attrs});
}

Bytes DataInfo(const Bytes& safeContents) { return Seq({kDataOid, Tlv(0xA0, Tlv(0x04, safeContents))}); }

// DataInfo{keyBag, id 0}, DataInfo{safeContentsBag [0] {SafeContents{certBag, id i}
// for i = 1..n-1, SafeContents{certBag, id 0}}}: only the last certificate
// pairs with the key.
Bytes ManyCertBags(u32 n, const Bytes& p8) {
  const Bytes cert = Seq({kX509Oid, Tlv(0xA0, Tlv(0x04, Bytes(16, 0x5A)))});
  Bytes nested;
  for (u32 i = 1; i <= n; ++i) {
    const Bytes sc = Seq({Bag(3, cert, i == n ? 0 : i)});
    nested.insert(nested.end(), sc.begin(), sc.end());
  }
  const Bytes keyInfo = DataInfo(Seq({Bag(1, p8, 0)}));
  const Bytes certInfo = DataInfo(Seq({Seq({BagOid(6), Tlv(0xA0, nested)})}));
  const Bytes authSafe = Seq({keyInfo, certInfo});
  return Seq({Tlv(0x02, {3}), Seq({kDataOid, Tlv(0xA0, Tlv(0x04, authSafe))})});
}

void BM_PfxCertBagWalk(benchmark::State& state) {
  if (!StartLibrary()) return state.SkipWithError("library start failed");
  const Bytes p8 = ReadSourceFile("tests/asn1/data/pfx/p256.p8");
  if (p8.empty()) return state.SkipWithError("no key file");
  const Bytes der = ManyCertBags(static_cast<u32>(state.range(0)), p8);
  // The key bag and the safeContentsBag count as bags too.
  const u32 want = state.range(0) + 2 > OV_P12_MAX_BAGS ? OV_E_LENGTH : OV_OK;
  KeyContainer key;
  u8 cert[64];
  for (auto _ : state) {
    u32 certLen = sizeof cert;
    if (OvP12ParsePfx(der.data(), static_cast<u32>(der.size()), "", &key, cert, &certLen) != want)
      return state.SkipWithError("unexpected result");
  }
  state.counters["bytes"] = static_cast<double>(der.size());
}

void BM_DerStringToName(benchmark::State& state) {
  std::string text;
  for (int64_t i = 0; i < state.range(0); ++i) text += i == 0 ? "CN=a" : ",CN=a";
  for (auto _ : state) {
    BerNode* name = nullptr;
    if (OvDerStringToName(text.data(), static_cast<u32>(text.size()), &name) != OV_OK)
      return state.SkipWithError("conversion failed");
    OvBerFree(name);
  }
}

}  // namespace

BENCHMARK(BM_PfxCertBagWalk)->Arg(2500)->Arg(9998)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DerStringToName)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);
