/*
 * Checks a packed RGB picture and saves it as a PNG file. The picture is encoded fully in memory
 * before the file is opened, so an encoding error leaves a file already at that path alone. The
 * size check comes first because the encoding step copies rows by width and height and relies on
 * the byte buffer matching them. Errors travel up as sentences, empty on success.
 */
#include "preview/picture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "preview/av_handles.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace korvane::preview {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Reads errno, so it must run straight after the failing call, before another library call can
// change it.
std::string errno_text() { return std::error_code(errno, std::generic_category()).message(); }

// Encodes a well-formed picture into `packet`. Returns "" or what went wrong.
std::string encode_png(const Picture& picture, PacketPtr& packet) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  if (!codec) return "This FFmpeg build has no PNG encoder.";
  CodecPtr encoder(avcodec_alloc_context3(codec));
  FramePtr frame(av_frame_alloc());
  packet.reset(av_packet_alloc());
  if (!encoder || !frame || !packet) return "Out of memory while encoding the picture.";
  encoder->width = picture.width;
  encoder->height = picture.height;
  encoder->pix_fmt = AV_PIX_FMT_RGB24;
  // A still picture has no timing, but FFmpeg expects an encoder to be given a time base.
  encoder->time_base = AVRational{1, 1};
  if (const int status = avcodec_open2(encoder.get(), codec, nullptr); status < 0) {
    return "The PNG encoder could not be started: " + av_error_text(status) + ".";
  }

  frame->format = AV_PIX_FMT_RGB24;
  frame->width = picture.width;
  frame->height = picture.height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return "Out of memory while encoding the picture.";
  const size_t row_bytes = static_cast<size_t>(picture.width) * 3;
  for (int y = 0; y < picture.height; ++y) {
    std::memcpy(frame->data[0] + static_cast<ptrdiff_t>(frame->linesize[0]) * y,
                picture.rgb.data() + row_bytes * static_cast<size_t>(y), row_bytes);
  }
  int status = avcodec_send_frame(encoder.get(), frame.get());
  // The null frame marks the end of input, so the encoder gives up its packet rather than asking
  // for more frames.
  if (status >= 0) status = avcodec_send_frame(encoder.get(), nullptr);
  if (status >= 0) status = avcodec_receive_packet(encoder.get(), packet.get());
  if (status < 0) return "The picture could not be encoded as PNG: " + av_error_text(status) + ".";
  return {};
}

}  // namespace

bool well_formed(const Picture& picture) {
  if (picture.width <= 0 || picture.height <= 0) return false;
  // Both sides are below 2^31, so the product fits in 64 bits.
  return picture.rgb.size() == static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3;
}

std::string write_png(const Picture& picture, const std::string& path) {
  if (!well_formed(picture)) return "There is no picture to save.";
  if (av_image_check_size(picture.width, picture.height, 0, nullptr) < 0) return "The picture is too large to save.";
  PacketPtr packet;
  if (std::string error = encode_png(picture, packet); !error.empty()) return error;

  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return "The picture could not be saved as " + path + ": " + errno_text() + ".";
  const size_t size = static_cast<size_t>(packet->size);
  std::string why;
  if (std::fwrite(packet->data, 1, size, file.get()) != size) why = errno_text();
  // fclose writes out buffered bytes, so a full disk may show only here. release() hands the
  // handle over so that the deleter cannot close it again, and an earlier write error keeps its
  // text.
  if (std::fclose(file.release()) != 0 && why.empty()) why = errno_text();
  if (why.empty()) return {};
  std::remove(path.c_str());  // a partial PNG would only mislead
  return "The picture could not be saved as " + path + ": " + why + ".";
}

}  // namespace korvane::preview
