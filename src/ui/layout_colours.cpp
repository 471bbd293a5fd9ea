#include "ui/layout_colours.h"

#include <array>
#include <cstdint>
#include <map>

namespace korvane::ui {

namespace {

// Told apart on a light background and from the red of the cut mark and the
// grey of the lead-in.
constexpr std::array<unsigned, kLayoutPaletteSize> kPalette = {0x4E79A7, 0xF28E2B, 0x59A14F, 0xB07AA1,
                                                               0xEDC948, 0x76B7B2, 0x9C755F, 0x3D5A80};

// FNV-1a: the same slot for a caption in every run and on every platform.
size_t home_slot(const std::string& caption) {
  uint32_t hash = 2166136261u;
  for (const unsigned char byte : caption) hash = (hash ^ byte) * 16777619u;
  return hash % kLayoutPaletteSize;
}

}  // namespace

std::vector<size_t> layout_slots(const std::vector<std::string>& captions) {
  std::map<std::string, size_t> given;
  std::array<bool, kLayoutPaletteSize> taken{};
  std::vector<size_t> chosen;
  for (const std::string& caption : captions) {
    auto found = given.find(caption);
    if (found == given.end()) {
      size_t slot = home_slot(caption);
      // Past eight layouts every slot is taken and the home slot is shared.
      for (size_t probe = 0; probe < kLayoutPaletteSize && taken[slot]; ++probe) {
        slot = (slot + 1) % kLayoutPaletteSize;
      }
      if (taken[slot]) slot = home_slot(caption);
      taken[slot] = true;
      found = given.emplace(caption, slot).first;
    }
    chosen.push_back(found->second);
  }
  return chosen;
}

QColor layout_colour(size_t slot) { return QColor::fromRgb(kPalette[slot % kLayoutPaletteSize]); }

}  // namespace korvane::ui
