// A forward reader over one section's bytes. Reading past the end yields
// zeros and sets a sticky error, so a parser reads its fields in order and
// asks once at the end whether they all lay within the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvane {

class SectionCursor {
 public:
  explicit SectionCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // The next n bytes (n up to 8) as a big-endian number.
  uint64_t bytes(size_t n) {
    if (!has(n)) return fail();
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | bytes_[at_ + i];
    at_ += n;
    return v;
  }
  uint8_t u8() { return static_cast<uint8_t>(bytes(1)); }
  uint16_t u16() { return static_cast<uint16_t>(bytes(2)); }
  // The next n bytes as a view; empty (and the error set) when fewer remain.
  std::span<const uint8_t> take(size_t n) {
    if (!has(n)) {
      fail();
      return {};
    }
    std::span<const uint8_t> s = bytes_.subspan(at_, n);
    at_ += n;
    return s;
  }
  void skip(size_t n) { take(n); }

  size_t remaining() const { return bytes_.size() - at_; }
  size_t offset() const { return at_; }
  bool failed() const { return failed_; }

 private:
  bool has(size_t n) const { return !failed_ && n <= bytes_.size() - at_; }
  uint64_t fail() {
    failed_ = true;
    at_ = bytes_.size();
    return 0;
  }

  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
  bool failed_ = false;
};

}  // namespace korvane
