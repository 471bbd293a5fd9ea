// A video decoder that hands each picture it puts out to a callback.
#pragma once

#include <functional>
#include <string>

#include "preview/av_handles.h"

namespace korvane::preview {

class PictureDecoder {
 public:
  // Returns "" or a sentence saying why the stream cannot be decoded.
  std::string open(const AVCodecParameters& parameters);
  bool is_open() const { return codec_ != nullptr; }

  // Decodes `packet` (nullptr: drain what the decoder still holds) and calls
  // `take` for each frame that comes out; `take` may move the frame's
  // references away. A packet the decoder refuses is passed over: a damaged
  // recording should still give the pictures around the damage.
  void decode(const AVPacket* packet, const std::function<void(AVFrame&)>& take);

 private:
  CodecPtr codec_;
  FramePtr frame_;
};

}  // namespace korvane::preview
