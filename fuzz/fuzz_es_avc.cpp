// The H.264 SPS inspector on arbitrary bytes: once as the stream scan uses
// it, on a 188-byte packet, and once handed the input as one NAL unit of
// exactly its size, so that any read past the end is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "es/avc.h"
#include "ts/trace.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  korvane::set_trace_sink(nullptr);
  return 0;
}

namespace {

void check_texts(const korvane::AvcSps& sps) {
  if (strnlen(sps.codec, sizeof sps.codec) == sizeof sps.codec ||
      strnlen(sps.profile_level, sizeof sps.profile_level) == sizeof sps.profile_level ||
      strnlen(sps.aspect, sizeof sps.aspect) == sizeof sps.aspect) {
    __builtin_trap();
  }
  (void)korvane::describe_avc_sps(sps);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane;

  std::vector<uint8_t> packet(188, 0);
  std::memcpy(packet.data(), data, size < 188 ? size : 188);
  const uint32_t fpos = AVC_FindSPS(packet.data(), 188);
  if (fpos != 0) {
    if (fpos < 4 || fpos > 187) __builtin_trap();
    AvcSps sps{};
    AvcParseState state{};
    AVC_ParseSPS(packet.data() + fpos - 1, 189 - fpos, sps, state);
    check_texts(sps);
  }

  if (size > 0 && size <= 4096) {
    // A heap copy of exactly size bytes: the sanitizer sees any overread.
    std::vector<uint8_t> nal(data, data + size);
    AvcSps sps{};
    AvcParseState state{};
    AVC_ParseSPS(nal.data(), static_cast<uint32_t>(nal.size()), sps, state);
    check_texts(sps);
    if (state.spslength != 8 * size) __builtin_trap();
  }
  return 0;
}
