/*
 * Decides whether a rule cut might have come out differently with a longer scan and, if so, words
 * a note that says how far the scan got and which options reach further.
 */
#include "cli/scan_limit.h"

namespace korvane::cli {

std::optional<std::string> scan_limit_note(const Analysis& a, const AnalyseOptions& options) {
  if (!a.ok() || a.stopped || a.cut != CutUsed::rule || options.cut == CutChoice::schedule || !a.layout) {
    return std::nullopt;
  }
  const TsInfo& info = *a.layout;
  // With less than one packet left the scan reached the end: 940 + 188 > 1000 gives no note.
  if (a.scanned + info.packetsize > info.filesize) return std::nullopt;
  const std::optional<size_t> cut = cut_segment(a);
  // A cut_segment of none counts as unequal too, so a moved start without a segment gets no note.
  if (a.startpos != 0 && cut != a.segments.size() - 1) return std::nullopt;

  const uint64_t percent = info.filesize == 0 ? 0 : a.scanned * 100 / info.filesize;
  std::string note = "the scan ended at byte " + std::to_string(a.scanned) + " of " + std::to_string(info.filesize) +
                     " (" + std::to_string(percent) + "%), so a change of the audio layout or picture size after it "
                     "is not seen";
  if (options.scan_units < kMaxScanUnits) {
    note += "; a larger --scan-units (now " + std::to_string(options.scan_units) + ", at most " +
            std::to_string(kMaxScanUnits) + ") scans further";
  } else {
    note += " (--scan-units is at its most, " + std::to_string(kMaxScanUnits) + ")";
  }
  if (options.lead_in_seconds > 0) note += ", as does a longer --lead-in";
  return note;
}

}  // namespace korvane::cli
