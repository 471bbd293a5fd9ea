/*
 * Encodes two one-second clips with ffmpeg, decodes chosen pictures from each clip alone, then
 * concatenates the clips' bytes and asks ffprobe where the second clip's video begins.
 * make_cut_recording drives these steps in order and stops at the first failure, returning that
 * step's sentence, or an empty string on success. The helpers it calls run the tools and turn
 * their text or raw output into packets, PIDs and pictures. The two comparison functions at the
 * end run no tool and work on finished pictures.
 */
#include "cut_recordings.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "fixtures/ts_builder.h"
#include "tool_runs.h"

namespace korvane::preview_testing {
namespace {

std::string make_clip(const ClipRecipe& recipe, const std::string& path) {
  const std::string size = std::to_string(recipe.width) + "x" + std::to_string(recipe.height);
  // Both lavfi sources are endless, so "-t 1" after the inputs is what ends the clip. At
  // 30000/1001 pictures a second that leaves about 30 pictures.
  std::vector<std::string> args = {"-nostdin", "-v", "error", "-y",
                                   "-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=30000/1001" + recipe.filter,
                                   "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                                   "-t", "1", "-c:v", recipe.codec};
  // testsrc produces RGB; without an explicit yuv420p, libx264 would pick a 4:4:4 format instead
  // of the usual 4:2:0.
  if (recipe.codec == "libx264") args.insert(args.end(), {"-preset", "veryfast", "-pix_fmt", "yuv420p"});
  args.insert(args.end(), recipe.encoder.begin(), recipe.encoder.end());
  args.insert(args.end(), {"-c:a", "aac", "-b:a", "128k", "-f", "mpegts", path});
  const ToolRun run = run_tool("ffmpeg", args);
  return run.status == 0 ? std::string() : "ffmpeg could not make " + path + ": " + run.err;
}

// The video packets ffprobe lists for `path`, in file order.
std::string probe_video(const std::string& path, std::vector<VideoPacket>& packets) {
  const ToolRun run = run_tool("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                           "packet=pos,flags", "-of", "csv=p=0", path});
  if (run.status != 0) return "ffprobe could not list the packets of " + path + ": " + run.err;
  std::istringstream lines(run.out);
  std::string line;
  packets.clear();
  while (std::getline(lines, line)) {
    const size_t comma = line.find(',');
    // A packet without a known position is listed as "N/A", on which std::stoull would throw. A
    // row such as "1316,K__" becomes pos 1316 with key set.
    if (comma == std::string::npos || line.compare(0, comma, "N/A") == 0) continue;
    packets.push_back({std::stoull(line.substr(0, comma)), line.find('K', comma) != std::string::npos});
  }
  return packets.empty() ? "ffprobe found no video packets in " + path : std::string();
}

// The PID of the first stream of `codec_type` ("video", "audio"), 0 when none.
uint16_t probe_pid(const std::string& path, const std::string& codec_type) {
  const ToolRun run =
      run_tool("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,id", "-of", "csv=p=0", path});
  std::istringstream lines(run.out);
  std::string line;
  while (run.status == 0 && std::getline(lines, line)) {
    if (line.rfind(codec_type + ",", 0) == 0) {
      // The id is printed in hexadecimal: for "video,0x100" the offset 6 skips "video,", and base
      // 16 accepts the 0x prefix, giving 256.
      return static_cast<uint16_t>(std::strtoul(line.c_str() + codec_type.size() + 1, nullptr, 16));
    }
  }
  return 0;
}

// The pictures numbered `indices` (ascending, in display order) of a part,
// as ffmpeg decodes it on its own, in RGB24.
std::string decode_pictures(const std::string& part, const std::string& dir, const std::vector<int>& indices,
                            const std::vector<Picture*>& pictures) {
  const ToolRun size = run_tool("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                            "stream=width,height", "-of", "csv=p=0", part});
  int width = 0, height = 0;
  if (size.status != 0 || std::sscanf(size.out.c_str(), "%d,%d", &width, &height) != 2 || width <= 0 ||
      height <= 0) {
    return "ffprobe gave no picture size for " + part;
  }
  // Indices {0, 1} give "select=eq(n\,0)+eq(n\,1)", where a nonzero sum keeps the picture. The
  // backslash stops the filter parser from taking the comma as the end of the filter.
  std::string select = "select=";
  for (size_t i = 0; i < indices.size(); ++i) {
    if (i > 0) select += '+';
    select += "eq(n\\," + std::to_string(indices[i]) + ")";
  }
  // Both parts are decoded through this one file name in the same folder; "-y" lets the second run
  // overwrite the first, so the bytes must be read before the next call.
  const std::string raw = dir + "/pictures.rgb";
  // Passthrough keeps ffmpeg from repeating pictures to fill the time gaps that select leaves
  // between the chosen ones.
  const ToolRun run = run_tool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", part, "-map", "0:v:0", "-vf", select,
                                          "-fps_mode", "passthrough", "-sws_flags", "bicubic", "-pix_fmt", "rgb24",
                                          "-f", "rawvideo", raw});
  if (run.status != 0) return "ffmpeg could not decode " + part + ": " + run.err;
  const fixtures::Bytes bytes = fixtures::read_file(raw);
  const size_t picture_bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  // The copy below relies on this exact size. Four 720x480 pictures need 4 * 1036800 = 4147200
  // bytes; a repeated index fails here too, since select puts out that picture once.
  if (bytes.size() != indices.size() * picture_bytes) return "ffmpeg did not put out the pictures asked of " + part;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const auto first = bytes.begin() + static_cast<ptrdiff_t>(i * picture_bytes);
    *pictures[i] = {width, height, std::vector<uint8_t>(first, first + static_cast<ptrdiff_t>(picture_bytes))};
  }
  return {};
}

}  // namespace

std::string make_cut_recording(const std::string& dir, const ClipRecipe& lead_in, const ClipRecipe& programme,
                               CutRecording& made) {
  const std::string lead_in_path = dir + "/lead-in.ts";
  const std::string programme_path = dir + "/programme.ts";
  for (const auto& [recipe, path] : {std::pair{&lead_in, lead_in_path}, std::pair{&programme, programme_path}}) {
    if (std::string error = make_clip(*recipe, path); !error.empty()) return error;
  }

  std::vector<VideoPacket> lead_in_video;
  if (std::string error = probe_video(lead_in_path, lead_in_video); !error.empty()) return error;
  // Takes one picture per packet, so 30 packets give last = 29 and the indices 0, 1, 28 and 29. A
  // clip of fewer than four pictures makes these overlap or go negative, and decode_pictures then
  // reports an error.
  const int last = static_cast<int>(lead_in_video.size()) - 1;
  if (std::string error = decode_pictures(lead_in_path, dir, {0, 1, last - 1, last},
                                          {&made.lead_in_first, &made.lead_in_second, &made.lead_in_next_to_last,
                                           &made.lead_in_last});
      !error.empty()) {
    return error;
  }
  if (std::string error =
          decode_pictures(programme_path, dir, {0, 1}, {&made.programme_first, &made.programme_second});
      !error.empty()) {
    return error;
  }

  fixtures::Bytes joined = fixtures::read_file(lead_in_path);
  made.lead_in_bytes = joined.size();
  fixtures::append(joined, fixtures::read_file(programme_path));
  made.path = dir + "/recording/joined.ts";
  // The recording gets a folder of its own, apart from the parts and the raw pictures, so a test
  // can list that folder and see whether a preview changed it.
  std::filesystem::create_directory(dir + "/recording");
  {
    // The enclosing block closes the stream, and so flushes it, before ffprobe opens the file.
    std::ofstream out(made.path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(joined.data()), static_cast<std::streamsize>(joined.size()));
    if (!out) return "could not write " + made.path;
  }

  if (std::string error = probe_video(made.path, made.video); !error.empty()) return error;
  made.startpos = 0;
  // The programme may begin with packets that are not video, so the cut can lie past the join:
  // with 940000 lead-in bytes and the first programme video packet at 940564, startpos is 940564.
  for (const VideoPacket& p : made.video) {
    if (p.pos >= made.lead_in_bytes) {
      made.startpos = p.pos;
      break;
    }
  }
  // Zero can stand for "not found" because the lead-in holds video packets, so its length, and
  // with it every position accepted above, is above zero.
  if (made.startpos == 0) return "ffprobe found no video packet in the programme's bytes";
  made.pid = probe_pid(made.path, "video");
  made.audio_pid = probe_pid(made.path, "audio");
  // Only a missing video PID is a failure; audio_pid may stay 0, and a test that needs it has to
  // check.
  return made.pid != 0 ? std::string() : "ffprobe gave no video PID";
}

double mean_difference(const Picture& a, const Picture& b) {
  // A true mean cannot exceed 255, so 1e9 fails any sensible limit. Two empty pictures also get
  // it, so they never pass as equal.
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 1e9;
  uint64_t sum = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) sum += static_cast<uint64_t>(std::abs(a.rgb[i] - b.rgb[i]));
  return static_cast<double>(sum) / static_cast<double>(a.rgb.size());
}

bool varies(const Picture& picture) {
  // Starts at the second pixel and compares each channel with the first pixel's. Writing the bound
  // as i + 2 < size avoids unsigned wraparound on an empty picture, which gives false, as does a
  // single pixel.
  for (size_t i = 3; i + 2 < picture.rgb.size(); i += 3) {
    for (size_t c = 0; c < 3; ++c) {
      if (picture.rgb[i + c] != picture.rgb[c]) return true;
    }
  }
  return false;
}

}  // namespace korvane::preview_testing
