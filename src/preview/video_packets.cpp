#include "preview/video_packets.h"

#include <utility>

namespace korvane::preview {

VideoPackets::VideoPackets(uint16_t pid, std::stop_token stop) : pid_(pid), stop_(std::move(stop)) {}

int VideoPackets::interrupted(void* self) { return static_cast<const VideoPackets*>(self)->stopped() ? 1 : 0; }

std::string VideoPackets::open(const std::string& path) {
  AVFormatContext* context = avformat_alloc_context();
  if (!context) return "Out of memory while opening the recording.";
  context->interrupt_callback = AVIOInterruptCB{&VideoPackets::interrupted, this};
  // The "file:" prefix keeps a name such as "concat:x" from being taken as
  // another protocol; the whitelist refuses any other protocol outright. The
  // file protocol opens for reading only.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  const std::string url = "file:" + path;
  // A recording is a transport stream whatever its first bytes look like,
  // so the demuxer is named rather than guessed.
  const int status = avformat_open_input(&context, url.c_str(), av_find_input_format("mpegts"), &options);
  av_dict_free(&options);
  if (status < 0) {  // avformat_open_input has freed the context
    return "The recording could not be opened: " + av_error_text(status) + ".";
  }
  format_.reset(context);
  return {};
}

std::string VideoPackets::seek(uint64_t pos) {
  if (pos > static_cast<uint64_t>(INT64_MAX)) return "The cut lies beyond the end of the recording.";
  const int status = av_seek_frame(format_.get(), -1, static_cast<int64_t>(pos), AVSEEK_FLAG_BYTE);
  if (status < 0) return "The recording could not be read at the cut: " + av_error_text(status) + ".";
  return {};
}

bool VideoPackets::wanted(const AVStream& stream) const {
  return stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && (pid_ == 0 || stream.id == pid_);
}

uint64_t VideoPackets::read_offset() const {
  const int64_t at = avio_tell(format_->pb);
  return at < 0 ? 0 : static_cast<uint64_t>(at);
}

int VideoPackets::next(AVPacket& packet) {
  for (;;) {
    if (stopped()) return AVERROR_EXIT;
    if (read_offset() > read_limit_) return AVERROR_EOF;
    const int status = av_read_frame(format_.get(), &packet);
    if (status < 0) return stopped() ? AVERROR_EXIT : status;
    AVStream& stream = *format_->streams[packet.stream_index];
    if (index_ < 0 && wanted(stream)) index_ = packet.stream_index;
    if (packet.stream_index == index_) return 0;
    // Streams appear as their tables arrive; each one not wanted is dropped
    // by the demuxer from then on.
    stream.discard = AVDISCARD_ALL;
    av_packet_unref(&packet);
  }
}

const AVStream* VideoPackets::stream() const { return index_ < 0 ? nullptr : format_->streams[index_]; }

}  // namespace korvane::preview
