// The packet units a clip may open with: the recording's PAT and PMT
// sections as they were carried, and null packets to pad a head to a chosen
// length.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analysis/fault.h"
#include "analysis/listener.h"
#include "ts/big_file.h"
#include "ts/ts_info.h"

namespace korvane {

// The units copied ahead of the clip, read before the clip is created so
// that a bad position shows.
struct HeaderUnits {
  std::vector<uint8_t> bytes;  // the units one after another
  uint32_t size = 0;           // of one unit
  size_t pat_units = 0;        // how many of them, from the first, are the PAT's

  uint32_t count() const { return size == 0 ? 0u : static_cast<uint32_t>(bytes.size() / size); }
};

// Reads the units at `offsets` (the PAT's section, then the PMT's), or
// without them the first PAT unit and the unit at `pmtpos`; without a PMT
// mark before the start the PAT goes ahead alone rather than a unit that is
// not a PMT. The units of the PAT's PID that come first are the PAT's
// (pat_units), the rest the PMT's, for their stages and faults.
Fault read_header_units(BigFile& in, const TsInfo& info, std::span<const uint64_t> offsets,
                        std::optional<uint64_t> pmtpos, HeaderUnits& units);

// Writes every unit, the PAT's then the PMT's, with their stages.
Fault write_header_units(BigFile& out, const HeaderUnits& units, Listener& listener);

// Fills `head` (a whole number of units) with the PAT's and PMT's units, then
// null packets, as many of each as fit. In 192-byte units every unit's
// 4-byte arrival time stamp becomes `stamp`, so that the head does not step
// the clip's clock back.
void fill_head(std::span<uint8_t> head, const HeaderUnits& units, const uint8_t* stamp);

}  // namespace korvane
