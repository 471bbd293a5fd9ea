// Recordings with a cut in them, made by ffmpeg when the tests run: a lead-in
// joined byte for byte to a programme of another picture size. Everything a
// test expects of them (the cut's position, the PID, the sizes, the pictures
// either side) comes from ffprobe and ffmpeg, never from the preview module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "preview/picture.h"

namespace korvane::preview_testing {

using preview::Picture;

// One second of a lavfi test pattern with a tone, as a transport stream.
struct ClipRecipe {
  std::string codec;  // "mpeg2video" or "libx264"
  int width = 0;
  int height = 0;
  std::string filter;                 // appended to the testsrc source, e.g. ",noise=alls=60:allf=t"
  std::vector<std::string> encoder;   // options after the codec's usual ones
};

struct VideoPacket {
  uint64_t pos = 0;
  bool key = false;
};

struct CutRecording {
  std::string path;            // the lead-in followed by the programme
  uint64_t lead_in_bytes = 0;  // the lead-in's length: where the programme's bytes start
  uint64_t startpos = 0;       // pos of the programme's first video packet in the joined file
  uint16_t pid = 0;            // the video PID
  uint16_t audio_pid = 0;
  std::vector<VideoPacket> video;  // the joined file's video packets, in file order
  // As ffmpeg decodes each part on its own, converted to RGB24.
  Picture lead_in_first, lead_in_second;
  Picture lead_in_next_to_last, lead_in_last;
  Picture programme_first, programme_second;
};

// Makes the parts and the joined recording in `dir`. Returns "" or what failed.
std::string make_cut_recording(const std::string& dir, const ClipRecipe& lead_in, const ClipRecipe& programme,
                               CutRecording& made);

// The mean absolute difference of two pictures' bytes; a large number when
// their sizes differ.
double mean_difference(const Picture& a, const Picture& b);

// True when the picture has pixels that differ from its first one.
bool varies(const Picture& picture);

}  // namespace korvane::preview_testing
