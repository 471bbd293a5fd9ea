// The packets of one video stream of a recording, read through libavformat's
// transport-stream demuxer from a file opened read-only.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "preview/av_handles.h"

namespace korvane::preview {

class VideoPackets {
 public:
  // `pid` 0 takes the first video stream a packet arrives for.
  VideoPackets(uint16_t pid, std::stop_token stop);
  // FFmpeg holds a pointer to the object for its stop checks, so it stays put.
  VideoPackets(const VideoPackets&) = delete;
  VideoPackets& operator=(const VideoPackets&) = delete;

  // Opens the recording. Returns "" or a sentence saying why not.
  std::string open(const std::string& path);

  // Moves reading to file offset `pos`; the demuxer finds the next packet
  // boundary on its own. Returns "" or a sentence saying why not.
  std::string seek(uint64_t pos);

  // Reading ends (as at the end of the file) once the demuxer has read past
  // this file offset, so that a stream that never shows costs bounded work.
  void set_read_limit(uint64_t offset) { read_limit_ = offset; }

  // The next packet of the video stream: 0, or a negative FFmpeg status
  // (AVERROR_EOF at the end or at the read limit, AVERROR_EXIT when stopped).
  int next(AVPacket& packet);

  // The video stream once one of its packets has been read, else nullptr.
  const AVStream* stream() const;

  bool stopped() const { return stop_.stop_requested(); }

 private:
  static int interrupted(void* self);
  bool wanted(const AVStream& stream) const;
  uint64_t read_offset() const;

  uint16_t pid_;
  std::stop_token stop_;
  FormatPtr format_;
  int index_ = -1;
  uint64_t read_limit_ = UINT64_MAX;
};

}  // namespace korvane::preview
