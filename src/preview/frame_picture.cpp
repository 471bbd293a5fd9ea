/*
 * Checks decoded FFmpeg frames for damage and turns them into packed RGB pictures. Conversion
 * first validates the size, then has swscale change only the pixel format, then copies the rows
 * together without padding. Failures come back as a sentence, and an empty string means success.
 * The damage check is separate, so the conversion itself does not turn a flagged frame away.
 */
#include "preview/frame_picture.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace korvane::preview {

bool frame_is_corrupt(const AVFrame& frame) {
  return (frame.flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame.decode_error_flags != 0;
}

std::string picture_from_frame(const AVFrame& frame, Picture& picture) {
  const auto format = static_cast<AVPixelFormat>(frame.format);
  if (frame.width <= 0 || frame.height <= 0 || format == AV_PIX_FMT_NONE ||
      av_image_check_size(frame.width, frame.height, 0, nullptr) < 0) {
    return "The decoded picture has no usable size.";
  }
  ScalerPtr scaler(sws_getContext(frame.width, frame.height, format, frame.width, frame.height, AV_PIX_FMT_RGB24,
                                  SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!scaler) return "The decoded picture's pixel format cannot be converted to RGB.";

  // swscale may write whole SIMD blocks past a row's end, so it draws into an
  // FFmpeg-allocated (padded) frame and the rows are packed afterwards.
  FramePtr rgb(av_frame_alloc());
  if (!rgb) return "Out of memory while converting the picture.";
  rgb->format = AV_PIX_FMT_RGB24;
  rgb->width = frame.width;
  rgb->height = frame.height;
  if (av_frame_get_buffer(rgb.get(), 0) < 0) return "Out of memory while converting the picture.";
  const int rows = sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, rgb->data, rgb->linesize);
  if (rows != frame.height) return "The decoded picture could not be converted to RGB.";

  const size_t row_bytes = static_cast<size_t>(frame.width) * 3;
  // The caller's picture is first touched here, once the conversion has succeeded, so an error
  // return leaves it as it was.
  picture.width = frame.width;
  picture.height = frame.height;
  picture.rgb.resize(row_bytes * static_cast<size_t>(frame.height));
  for (int y = 0; y < frame.height; ++y) {
    // linesize may exceed row_bytes: a width of 5 needs 15 bytes a row, and row 2 lands at byte 30
    // whatever the source stride is.
    std::memcpy(picture.rgb.data() + row_bytes * static_cast<size_t>(y),
                rgb->data[0] + static_cast<ptrdiff_t>(rgb->linesize[0]) * y, row_bytes);
  }
  return {};
}

}  // namespace korvane::preview
