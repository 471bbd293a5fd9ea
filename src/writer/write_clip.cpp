#include "writer/write_clip.h"

#include "writer/write_ranges.h"

namespace korvane {

WriteResult write_clip(const ClipPlan& plan, const WriteOptions& options, Listener& listener, std::stop_token stop) {
  if (!plan.cuts()) {
    WriteResult result;
    result.fault = Fault{FaultKind::nothing_to_cut};
    return result;
  }
  const ClipSource source{plan.path,
                          plan.pmtpos,
                          plan.head_units,
                          plan.service,
                          plan.start_horizontal,
                          plan.start_vertical,
                          {CopyRange{plan.startpos, plan.endpos.value_or(UINT64_MAX)}}};
  return write_ranges(source, options, listener, stop);
}

}  // namespace korvane
