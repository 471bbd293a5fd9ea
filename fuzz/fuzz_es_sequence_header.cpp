// The MPEG-2 sequence header inspector on arbitrary bytes, and the shift
// reader it is built on checked against a plain bit-by-bit shift.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "es/byte_readers.h"
#include "es/mpeg2_video.h"
#include "ts/trace.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  korvane::set_trace_sink(nullptr);
  return 0;
}

namespace {

bool bit_at(const std::vector<uint8_t>& buf, size_t i) {
  return i / 8 < buf.size() && (buf[i / 8] & (0x80 >> (i % 8))) != 0;
}

std::vector<uint8_t> reference_shift(const std::vector<uint8_t>& buf, size_t n) {
  std::vector<uint8_t> out(buf.size(), 0);
  for (size_t i = 0; i < 8 * buf.size(); ++i) {
    if (bit_at(buf, i + n)) out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane;
  if (size < 8) return 0;

  const std::vector<uint8_t> before(data, data + 8);
  SequenceHeader header{};
  if (ParseSequenceHeader(header, data) != 0) __builtin_trap();
  if (std::memcmp(before.data(), data, 8) != 0) __builtin_trap();
  if (header.horizontal > 4095 || header.vertical > 4095 || header.aspect_ratio_code > 15 ||
      header.frame_rate_code > 15 || header.bit_rate_value > 262143 || header.vbv_buffer_bytes > 1023 * 2048) {
    __builtin_trap();
  }
  (void)describe_sequence_header(header);

  // The rest of the input, shifted by a count taken from the first byte.
  std::vector<uint8_t> buf(data + 8, data + size);
  if (buf.size() >= 2 && buf.size() <= 64) {
    const uint32_t n = data[0] % (8 * static_cast<uint32_t>(buf.size()) + 1);
    const std::vector<uint8_t> expected = n == 0 ? buf : reference_shift(buf, n);
    const int code = ShiftLeftBits(buf.data(), static_cast<uint32_t>(buf.size()), n);
    if (code != (n == 0 ? 1 : 0) || buf != expected) __builtin_trap();
  }
  return 0;
}
