/*
 * Sets the global libavutil log level, which the other FFmpeg libraries share.
 */
#include "preview/library_log.h"

extern "C" {
#include <libavutil/log.h>
}

namespace korvane::preview {

void quiet_library_log() { av_log_set_level(AV_LOG_QUIET); }

}  // namespace korvane::preview
