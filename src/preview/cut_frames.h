// The pictures on either side of a cut in a transport-stream recording, for
// showing the user what the trimmed clip drops and what it starts with.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "preview/picture.h"

namespace korvane::preview {

struct CutFrames {
  // True when every picture the cut calls for was decoded: `after` always,
  // `before` too unless startpos is 0 (nothing is cut, so there is nothing
  // before and `before` stays empty).
  bool ok = false;
  std::string message;  // when !ok: why, as a sentence to show the user
  // Either picture may be filled even when !ok (the side that did decode).
  Picture before;  // the last picture whose packets lie before the cut
  Picture after;   // the first picture decoded from packets at or after the cut
};

// `startpos` is the file offset of the transport packet (or 192-byte unit) the
// clip starts with: it starts the PES holding the new segment's sequence
// header or SPS. `pid` is the video stream's PID, 0 for the first video
// stream. A packet is on the side of the cut its PES starts on.
//
// The recording is only read, a little at a time. `after` decodes forward
// from the cut, at most 300 video packets or 32 MiB; a picture the decoder
// flags as damaged is passed over when a clean one follows within 60
// pictures. `before` decodes a window that ends at the cut, from the window's
// first key frame: 4 MiB at first, doubled until a clean picture comes out or
// the window reaches the file's start (decoded from its first packet, and
// where a damaged picture is taken too).
// A stop request ends the work early with ok == false.
CutFrames frames_at_cut(const std::string& path, uint64_t startpos, uint16_t pid, std::stop_token stop = {});

}  // namespace korvane::preview
