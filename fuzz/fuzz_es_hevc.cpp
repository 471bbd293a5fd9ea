// The HEVC SPS inspector on arbitrary bytes: once as the stream scan uses
// it, on a 188-byte packet, and once handed the input as one NAL unit of
// exactly its size, so that any read past the end is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "analysis/probes.h"
#include "es/hevc.h"
#include "ts/trace.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  korvane::set_trace_sink(nullptr);
  return 0;
}

namespace {

void check(korvane::HevcSpsStatus status, const korvane::HevcSps& sps) {
  if (status == korvane::HevcSpsStatus::ok && (sps.width <= 0 || sps.height <= 0)) __builtin_trap();
  (void)korvane::describe_hevc_sps(sps);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane;

  std::vector<uint8_t> packet(188, 0);
  std::memcpy(packet.data(), data, size < 188 ? size : 188);
  if (const std::optional<HevcSps> sps = probe_hevc(packet)) check(HevcSpsStatus::ok, *sps);

  if (size > 0 && size <= 4096) {
    // A heap copy of exactly size bytes: the sanitizer sees any overread.
    std::vector<uint8_t> nal(data, data + size);
    HevcSps sps;
    check(ParseHevcSps(nal, sps), sps);
    const size_t at = FindHevcNal(nal, kHevcNalSps);
    if (at != 0 && (at < 3 || at + 2 > nal.size())) __builtin_trap();
  }
  return 0;
}
