#include "preview/picture_decoder.h"

#include <utility>

namespace korvane::preview {

std::string PictureDecoder::open(const AVCodecParameters& parameters) {
  const AVCodec* decoder = avcodec_find_decoder(parameters.codec_id);
  if (!decoder) return "The recording's video format cannot be decoded.";
  CodecPtr codec(avcodec_alloc_context3(decoder));
  frame_.reset(av_frame_alloc());
  if (!codec || !frame_) return "Out of memory while starting the video decoder.";
  if (avcodec_parameters_to_context(codec.get(), &parameters) < 0) {
    return "The recording's video stream cannot be decoded.";
  }
  // One thread: a handful of pictures does not repay frame threads' extra
  // buffers, and the machine is shared with the front end's own work.
  codec->thread_count = 1;
  if (const int status = avcodec_open2(codec.get(), decoder, nullptr); status < 0) {
    return "The video decoder could not be started: " + av_error_text(status) + ".";
  }
  codec_ = std::move(codec);
  return {};
}

void PictureDecoder::decode(const AVPacket* packet, const std::function<void(AVFrame&)>& take) {
  // A refused packet is passed over; what the decoder already holds is
  // still received.
  avcodec_send_packet(codec_.get(), packet);
  while (avcodec_receive_frame(codec_.get(), frame_.get()) >= 0) {
    take(*frame_);
    av_frame_unref(frame_.get());
  }
}

}  // namespace korvane::preview
