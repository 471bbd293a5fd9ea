#include "preview/cut_frames.h"

#include <cstdio>
#include <utility>

#include "preview/av_handles.h"
#include "preview/frame_picture.h"
#include "preview/picture_decoder.h"
#include "preview/video_packets.h"

namespace korvane::preview {
namespace {

// The first window before the cut; broadcast GOPs are well under a second,
// so 4 MiB holds a key frame at any usual bit rate.
constexpr uint64_t kFirstWindow = uint64_t{4} << 20;
// How far past the cut the "before" pass may read looking for the cut's own
// video packet, which is what shows that nothing before the cut is left.
constexpr uint64_t kBeforeOverrun = uint64_t{8} << 20;
// Bounds on the "after" pass: video packets fed, and bytes read past the cut.
constexpr int kAfterPackets = 300;
constexpr uint64_t kAfterBytes = uint64_t{32} << 20;
// Pictures decoded after a damaged first one while waiting for a clean one.
constexpr int kCleanPictureWait = 60;

// What one pass over the recording found.
struct Pass {
  std::string error;        // the recording could not be opened or decoded
  bool stream_found = false;
  FramePtr clean;           // the picture the pass chose among undamaged ones
  FramePtr damaged;         // its choice among all pictures, for when no clean one came
  const AVFrame* chosen() const { return clean ? clean.get() : damaged.get(); }
};

// Moves the frame's references into `slot`, replacing what it held.
void keep(FramePtr& slot, AVFrame& frame) {
  if (!slot) slot.reset(av_frame_alloc());
  if (!slot) return;
  av_frame_unref(slot.get());
  av_frame_move_ref(slot.get(), &frame);
}

// Gives `slot` a reference of its own to the frame's pictures.
void copy_into(FramePtr& slot, const AVFrame& frame) {
  if (!slot) slot.reset(av_frame_alloc());
  if (!slot) return;
  av_frame_unref(slot.get());
  if (av_frame_ref(slot.get(), &frame) < 0) slot.reset();
}

// Opens the recording with reading moved to `from`. Returns "" or a sentence.
std::string open_at(VideoPackets& packets, const std::string& path, uint64_t from) {
  if (std::string error = packets.open(path); !error.empty()) return error;
  return from > 0 ? packets.seek(from) : std::string();
}

// The packet's file offset as the side-of-the-cut test reads it: a packet
// without one sits with the packet before it.
int64_t side_pos(const AVPacket& packet, int64_t previous) { return packet.pos >= 0 ? packet.pos : previous; }

// Decodes forward from the cut: the first undamaged picture from packets at
// or after `startpos`, or the first damaged one when no clean one follows soon.
Pass after_pass(const std::string& path, uint64_t startpos, uint16_t pid, const std::stop_token& stop) {
  Pass pass;
  VideoPackets packets(pid, stop);
  if (pass.error = open_at(packets, path, startpos); !pass.error.empty()) return pass;
  packets.set_read_limit(startpos + kAfterBytes);
  PacketPtr packet(av_packet_alloc());
  if (!packet) {
    pass.error = "Out of memory while reading the recording.";
    return pass;
  }

  PictureDecoder decoder;
  int waited = 0;
  bool done = false;
  const auto take = [&](AVFrame& frame) {
    if (done) return;
    if (!frame_is_corrupt(frame)) {
      keep(pass.clean, frame);
      done = true;
    } else if (!pass.damaged) {
      keep(pass.damaged, frame);
    } else {
      done = ++waited >= kCleanPictureWait;
    }
  };
  int64_t pos = -1;
  for (int fed = 0; !done && fed < kAfterPackets;) {
    if (packets.next(*packet) < 0) break;
    pos = side_pos(*packet, pos);
    // A byte seek can still hand out the tail of a PES that began before the cut.
    if (pos >= 0 && static_cast<uint64_t>(pos) >= startpos) {
      if (!decoder.is_open()) {
        if (pass.error = decoder.open(*packets.stream()->codecpar); !pass.error.empty()) return pass;
      }
      decoder.decode(packet.get(), take);
      ++fed;
    }
    av_packet_unref(packet.get());
  }
  if (!done && decoder.is_open() && !stop.stop_requested()) decoder.decode(nullptr, take);
  pass.stream_found = packets.stream() != nullptr;
  return pass;
}

// Decodes the packets from `window_start` up to the cut, then drains the
// decoder: the last picture out is the last one before the cut. Unless the
// window starts at the file's start, decoding begins at a key frame, so that
// no picture is built on references from outside the window.
Pass before_pass(const std::string& path, uint64_t window_start, uint64_t startpos, uint16_t pid,
                 const std::stop_token& stop) {
  Pass pass;
  VideoPackets packets(pid, stop);
  if (pass.error = open_at(packets, path, window_start); !pass.error.empty()) return pass;
  packets.set_read_limit(startpos + kBeforeOverrun);
  PacketPtr packet(av_packet_alloc());
  if (!packet) {
    pass.error = "Out of memory while reading the recording.";
    return pass;
  }

  PictureDecoder decoder;
  const auto take = [&](AVFrame& frame) {
    if (!frame_is_corrupt(frame)) copy_into(pass.clean, frame);
    keep(pass.damaged, frame);
  };
  bool keyed = window_start == 0;
  int64_t pos = -1;
  while (packets.next(*packet) >= 0) {
    pos = side_pos(*packet, pos);
    if (pos >= 0 && static_cast<uint64_t>(pos) >= startpos) {
      av_packet_unref(packet.get());
      break;
    }
    keyed = keyed || (packet->flags & AV_PKT_FLAG_KEY) != 0;
    if (keyed) {
      if (!decoder.is_open()) {
        if (pass.error = decoder.open(*packets.stream()->codecpar); !pass.error.empty()) return pass;
      }
      decoder.decode(packet.get(), take);
    }
    av_packet_unref(packet.get());
  }
  if (decoder.is_open() && !stop.stop_requested()) decoder.decode(nullptr, take);
  pass.stream_found = packets.stream() != nullptr;
  return pass;
}

std::string no_stream_text(uint16_t pid) {
  if (pid == 0) return "The recording has no video stream.";
  char text[80];
  std::snprintf(text, sizeof text, "The recording has no video stream with PID 0x%04X.", static_cast<unsigned>(pid));
  return text;
}

}  // namespace

CutFrames frames_at_cut(const std::string& path, uint64_t startpos, uint16_t pid, std::stop_token stop) {
  CutFrames result;
  const std::string stopped_text = "The preview was stopped before it finished.";

  const Pass after = after_pass(path, startpos, pid, stop);
  if (stop.stop_requested()) {
    result.message = stopped_text;
    return result;
  }
  if (!after.error.empty()) {
    result.message = after.error;
    return result;
  }
  bool stream_found = after.stream_found;
  std::string after_problem;
  if (!after.chosen()) {
    after_problem = "No picture could be decoded at or after the cut.";
  } else {
    after_problem = picture_from_frame(*after.chosen(), result.after);
  }

  std::string before_problem;
  if (startpos > 0) {
    // Widen the window until a clean picture comes out or it reaches the
    // file's start; only there is a damaged picture accepted.
    for (uint64_t window = kFirstWindow;; window = window > startpos / 2 ? startpos : window * 2) {
      const uint64_t window_start = startpos > window ? startpos - window : 0;
      const Pass before = before_pass(path, window_start, startpos, pid, stop);
      if (stop.stop_requested()) {
        result.message = stopped_text;
        return result;
      }
      if (!before.error.empty()) {
        result.message = before.error;
        return result;
      }
      stream_found = stream_found || before.stream_found;
      if (before.clean || window_start == 0) {
        if (!before.chosen()) {
          before_problem = "No picture could be decoded before the cut.";
        } else {
          before_problem = picture_from_frame(*before.chosen(), result.before);
        }
        break;
      }
    }
  }

  if (!stream_found) {
    result.message = no_stream_text(pid);
  } else if (!after_problem.empty() && !before_problem.empty()) {
    result.message = "No picture could be decoded on either side of the cut.";
  } else {
    result.message = !after_problem.empty() ? after_problem : before_problem;
  }
  result.ok = result.message.empty();
  return result;
}

}  // namespace korvane::preview
