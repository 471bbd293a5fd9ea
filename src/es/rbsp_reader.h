// A bit reader over the payload of one NAL unit, its emulation prevention
// bytes (the 03 of 00 00 03) dropped as it goes. Reading past the end
// yields zeros and sets a sticky error, so a parser reads its fields in
// order and asks once whether they all lay within the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvane {

class RbspReader {
 public:
  explicit RbspReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // u(n), n up to 32.
  uint32_t u(uint32_t n) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v = (v << 1) | bit();
    return v;
  }
  bool flag() { return bit() != 0; }
  // ue(v); a code longer than 32 bits is an error.
  uint32_t ue() {
    uint32_t zeros = 0;
    while (bit() == 0) {
      if (failed_ || ++zeros > 31) return fail();
    }
    const uint64_t value = (uint64_t{1} << zeros) - 1 + u(zeros);
    return static_cast<uint32_t>(value);
  }
  void skip(uint32_t n) {
    for (uint32_t i = 0; i < n && !failed_; ++i) bit();
  }

  bool failed() const { return failed_; }

 private:
  uint32_t bit() {
    if (failed_) return 0;
    if (bit_ == 0) {
      // 00 00 03: the 03 is not payload.
      if (at_ < bytes_.size() && bytes_[at_] == 0x03 && zeros_ >= 2) {
        ++at_;
        zeros_ = 0;
      }
      if (at_ >= bytes_.size()) return fail();
      zeros_ = bytes_[at_] == 0 ? zeros_ + 1 : 0;
    }
    const uint32_t v = (bytes_[at_] >> (7 - bit_)) & 1u;
    if (++bit_ == 8) {
      bit_ = 0;
      ++at_;
    }
    return v;
  }
  uint32_t fail() {
    failed_ = true;
    return 0;
  }

  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
  uint32_t bit_ = 0;    // next bit of bytes_[at_], 0 = most significant
  uint32_t zeros_ = 0;  // zero bytes just before bytes_[at_]
  bool failed_ = false;
};

}  // namespace korvane
