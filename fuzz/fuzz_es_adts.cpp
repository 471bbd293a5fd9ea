// The ADTS header inspector and its labels on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "es/adts.h"
#include "ts/trace.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  korvane::set_trace_sink(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane;
  if (size < 2) return 0;
  (void)IsAdtsSync(data);
  (void)AdtsChannelLabel(static_cast<int8_t>(data[0]));
  (void)ChannelShortLabel(static_cast<int8_t>(data[1]));
  if (size < 6) return 0;

  AdtsHeader header{};
  const int result = ParseAdtsHeader(data, header);
  // Every field comes from a few bits; anything outside their range is a fault.
  if (header.id > 1 || header.profile > 3 || header.channel_configuration > 7 || header.frame_length > 8191 ||
      header.bitrate > 6143250 || (result == 0) != (header.sampling_frequency != 0)) {
    __builtin_trap();
  }
  if (FormatAdtsLabel(header).size() >= 100) __builtin_trap();
  return 0;
}
