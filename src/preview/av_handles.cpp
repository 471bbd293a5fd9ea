/*
 * Turns FFmpeg error codes into strings by way of a zeroed stack buffer.
 */
#include "preview/av_handles.h"

namespace korvane::preview {

std::string av_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace korvane::preview
