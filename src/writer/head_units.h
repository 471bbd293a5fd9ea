// The packet units a clip may open with: the recording's PAT unit, its PMT
// unit at pmtpos, and null packets to pad a head to a chosen length.
#pragma once

#include <cstdint>
#include <span>

#include "analysis/clip_plan.h"
#include "analysis/fault.h"
#include "ts/big_file.h"
#include "ts/ts_info.h"

namespace korvane {

// The PAT unit the tables were read from and the PMT unit at pmtpos.
struct HeaderUnits {
  uint8_t pat[kM2tsUnitSize];
  uint8_t pmt[kM2tsUnitSize];
  uint32_t size = 0;
  bool has_pmt = false;

  uint32_t count() const { return has_pmt ? 2u : 1u; }
};

// Both units are read even when they are not written, so a bad pmtpos shows.
// Without a PMT mark before the start there is no PMT unit to copy: the PAT
// goes ahead alone rather than a unit that is not a PMT.
Fault read_header_units(BigFile& in, const TsInfo& info, const ClipPlan& plan, HeaderUnits& units);

// Fills `head` (a whole number of units) with the PAT, then the PMT, then
// null packets, as many of each as fit. In 192-byte units every unit's
// 4-byte arrival time stamp becomes `stamp`, so that the head does not
// step the clip's clock back.
void fill_head(std::span<uint8_t> head, const HeaderUnits& units, const uint8_t* stamp);

}  // namespace korvane
