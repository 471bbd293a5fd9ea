// Decoded frames to RGB pictures.
#pragma once

#include <string>

#include "preview/av_handles.h"
#include "preview/picture.h"

namespace korvane::preview {

// True when the decoder flagged the frame as damaged (concealed errors, or a
// picture decoded without all of its references).
bool frame_is_corrupt(const AVFrame& frame);

// Converts `frame` to RGB24 at its own size. Returns "" or what went wrong.
std::string picture_from_frame(const AVFrame& frame, Picture& picture);

}  // namespace korvane::preview
