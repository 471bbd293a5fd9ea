#include "texts/progress_text.h"

#include <algorithm>
#include <cstdio>

namespace korvane {
namespace {
// 1 percent done after the longest elapsed time a 32-bit tick can show.
constexpr uint32_t kLongestEstimateSeconds = 425201762;
}  // namespace

std::string progress_text(const CopyProgress& progress, TextLookup lookup) {
  // Unsigned 32-bit difference: right across a wrap of the tick count.
  const uint32_t elapsed_ms = progress.nowtick - progress.starttick;

  // The rest of the file is assumed to go as fast as the part done so far.
  // Evaluated in this order so that whole-second boundaries land the same way
  // on every build. Above 100 percent (a file that grew) nothing remains.
  uint32_t remaining_s = 0;
  if (progress.percent > 0 && progress.percent < 100) {
    const double share = (100.0 - progress.percent) / progress.percent;
    remaining_s = static_cast<uint32_t>(share * elapsed_ms * 0.001);
    // Never above 99 × (2^32 − 1) ms; stating it lets the text's bound be checked.
    remaining_s = std::min(remaining_s, kLongestEstimateSeconds);
  }

  const uint32_t elapsed_min = elapsed_ms / 60000u;
  const uint32_t elapsed_sec = (elapsed_ms / 1000u) % 60u;
  char elapsed[16];
  char remaining[16];
  std::snprintf(elapsed, sizeof elapsed, " %um%02us", elapsed_min, elapsed_sec);
  std::snprintf(remaining, sizeof remaining, " %um%02us", remaining_s / 60u, remaining_s % 60u);
  // The bounds above keep each count within its buffer.
  std::string text = look_up(lookup, "korvane::ProgressText", QT_TRANSLATE_NOOP("korvane::ProgressText", "経過")) +
                     elapsed;
  if (remaining_s != 0) {
    text += " " + look_up(lookup, "korvane::ProgressText", QT_TRANSLATE_NOOP("korvane::ProgressText", "残り")) +
            remaining;
  }
  return text;
}

}  // namespace korvane
