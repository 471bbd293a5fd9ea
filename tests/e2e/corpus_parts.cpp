/*
 * Builds short MPEG-TS samples with ffmpeg and measures them with ffprobe, so that tests can
 * compare results against outside tools. A spec is turned into an ffmpeg argument list, and the
 * finished file is then read back as ffprobe JSON and, for whole parts, as raw bytes. The
 * functions share no state except the file at the given path, so a part has to be made before it
 * is probed. A tool that exits with a non-zero status is reported through the returned string,
 * while malformed JSON surfaces as an exception from the parser.
 */
#include "corpus_parts.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_runner.h"

namespace korvane::e2e {
namespace {

using cli_testing::run_program;

// Takes a JSON value written either as a number or as quoted text, so 48000 and "48000" both give
// 48000. Other kinds, null included, give 0; text that does not begin with a number makes
// std::stoi throw.
int as_int(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<int>();
  if (value.is_string()) return std::stoi(value.get<std::string>());
  return 0;
}

std::vector<std::string> video_options(const PartSpec& fields) {
  std::vector<std::string> o;
  if (fields.codec == "libx264") {
    o = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "15"};
  } else if (fields.codec == "libx265") {
    // The parameter sets ahead of every key frame, as a broadcast repeats them.
    o = {"-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-x265-params",
         "log-level=error:keyint=15:repeat-headers=1"};
  } else {
    // Any codec name other than the two above ends up here, a misspelt one included.
    o = {"-c:v", "mpeg2video", "-b:v", "1M"};
  }
  if (fields.interlaced) {
    o.insert(o.end(), {"-flags", "+ilme+ildct", "-top", "1"});
  }
  return o;
}

}  // namespace

bool have_media_tools() {
  try {
    return run_program("ffmpeg", {"-version"}).status == 0 && run_program("ffprobe", {"-version"}).status == 0;
  } catch (const std::exception&) {
    return false;
  }
}

std::string make_part(const PartSpec& fields, const std::string& path) {
  const std::string size = std::to_string(fields.width) + "x" + std::to_string(fields.height);
  const std::string tone = "sine=frequency=440:sample_rate=" + std::to_string(fields.sample_rate);
  std::vector<std::string> args = {"-nostdin", "-v", "error", "-y"};
  args.insert(args.end(), {"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=30000/1001", "-f", "lavfi", "-i", tone});
  if (fields.programmes == 2) {
    const std::string tone2 = "sine=frequency=880:sample_rate=" + std::to_string(fields.sample_rate);
    args.insert(args.end(),
                {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=30000/1001", "-f", "lavfi", "-i", tone2});
    // Explicit maps fix the output order as video, audio, video, audio. The -program options
    // further down refer to these streams by number, st=0 to st=3, so the two must change
    // together.
    args.insert(args.end(), {"-map", "0:v", "-map", "1:a", "-map", "2:v", "-map", "3:a"});
  }
  // The generated sources have no end of their own; this limit is what makes ffmpeg stop.
  args.insert(args.end(), {"-t", "1"});
  if (fields.dropped_picture >= 0) {
    // The backslash keeps the comma inside the eq() expression instead of letting it separate two
    // filters. Passthrough stops ffmpeg from filling the gap with a repeated picture: with index 5
    // dropped, picture 6 follows picture 4 at its original time.
    args.insert(args.end(), {"-vf", "select=not(eq(n\\," + std::to_string(fields.dropped_picture) + "))",
                             "-fps_mode:v", "passthrough"});
  }
  const std::vector<std::string> video = video_options(fields);
  args.insert(args.end(), video.begin(), video.end());
  // Placed after the usual options because ffmpeg takes the last value of a repeated one, so a -g
  // given here replaces the 15 set for libx264.
  args.insert(args.end(), fields.video_extra.begin(), fields.video_extra.end());
  args.insert(args.end(), {"-c:a", "aac", "-b:a", "128k", "-ac", std::to_string(fields.channels)});
  if (fields.programmes == 2) {
    args.insert(args.end(), {"-program", "program_num=1:title=A:st=0:st=1", "-program",
                             "program_num=2:title=B:st=2:st=3"});
  }
  if (fields.ts_offset != 0) {
    char offset[32];
    std::snprintf(offset, sizeof offset, "%.6f", fields.ts_offset);
    args.insert(args.end(), {"-output_ts_offset", offset});
  }
  args.insert(args.end(), {"-f", "mpegts", path});
  const cli_testing::CliResult made = run_program("ffmpeg", args);
  return made.status == 0 ? std::string() : "ffmpeg failed: " + made.err;
}

std::string probe_part(const std::string& path, ProbedPart& part) {
  const cli_testing::CliResult streams = run_program(
      "ffprobe", {"-v", "error", "-show_streams", "-show_entries",
                  "stream=index,id,codec_type,codec_name,profile,level,width,height,sample_rate,channels,sample_aspect_ratio,r_frame_rate", "-of",
                  "json", path});
  // Both ffprobe runs are checked before the caller's part is touched, so a failed status leaves
  // it as it was.
  if (streams.status != 0) return "ffprobe -show_streams failed: " + streams.err;
  const cli_testing::CliResult packets = run_program(
      "ffprobe", {"-v", "error", "-show_packets", "-show_entries", "packet=pos,pts,stream_index,flags", "-of", "json", path});
  if (packets.status != 0) return "ffprobe -show_packets failed: " + packets.err;

  part.streams.clear();
  // Kept in locals: a range-for over a member of a temporary would dangle.
  const nlohmann::json stream_list = nlohmann::json::parse(streams.out);
  const nlohmann::json packet_list = nlohmann::json::parse(packets.out);
  for (const auto& s : stream_list["streams"]) {
    ProbedStream p;
    p.index = s["index"];
    // ffprobe prints the PID as hexadecimal text; base 16 accepts the 0x prefix, so "0x100"
    // becomes 256.
    p.pid = static_cast<uint16_t>(std::stoul(s["id"].get<std::string>(), nullptr, 16));
    p.codec_type = s["codec_type"];
    p.codec_name = s["codec_name"];
    p.profile = s.value("profile", "");
    if (s.contains("level")) p.level = as_int(s["level"]);
    if (s.contains("width")) p.width = as_int(s["width"]);
    if (s.contains("height")) p.height = as_int(s["height"]);
    if (s.contains("sample_rate")) p.sample_rate = as_int(s["sample_rate"]);
    if (s.contains("channels")) p.channels = as_int(s["channels"]);
    p.sample_aspect_ratio = s.value("sample_aspect_ratio", "");
    p.r_frame_rate = s.value("r_frame_rate", "");
    part.streams.push_back(p);
  }

  // Video: packets flagged as key frames. Audio: ffprobe gives a position
  // only to the first frame of each PES packet, so the distinct positions
  // are the PES starts.
  std::map<int, std::map<uint64_t, int64_t>> starts;  // position: pts
  for (const auto& p : packet_list["packets"]) {
    if (!p.contains("pos") || !p["pos"].is_string() || p["pos"] == "N/A") continue;
    const int index = p["stream_index"];
    const uint64_t pos = std::stoull(p["pos"].get<std::string>());
    const bool key = p["flags"].get<std::string>().find('K') != std::string::npos;
    for (const ProbedStream& s : part.streams) {
      if (s.index != index) continue;
      const int64_t pts = p.contains("pts") ? p["pts"].get<int64_t>() : 0;
      // The map sorts by position, and emplace keeps the first pts seen if a position comes up
      // again.
      if (s.codec_type == "audio" || key) starts[index].emplace(pos, pts);
    }
  }
  for (ProbedStream& s : part.streams) {
    // Both vectors grow together, so start_pts[i] always belongs to starts[i]. A stream without
    // any recorded start simply gets two empty vectors.
    for (const auto& [pos, pts] : starts[s.index]) {
      s.starts.push_back(pos);
      s.start_pts.push_back(pts);
    }
  }
  part.bytes = fixtures::read_file(path);
  return {};
}

// Stricter than probe_part: a packet lacking a position or both timestamps ends the run with a
// message, and the packets collected up to then stay in the vector.
std::string probe_video_timestamps(const std::string& path, std::vector<TimedPacket>& packets) {
  const cli_testing::CliResult probed =
      run_program("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_packets", "-show_entries",
                              "packet=pos,pts,dts", "-of", "json", path});
  if (probed.status != 0) return "ffprobe -show_packets failed: " + probed.err;
  packets.clear();
  const nlohmann::json list = nlohmann::json::parse(probed.out);
  for (const auto& p : list["packets"]) {
    if (!p.contains("pos") || !p["pos"].is_string()) return "a video packet without a position";
    const char* field = p.contains("dts") ? "dts" : p.contains("pts") ? "pts" : nullptr;
    if (field == nullptr) return "a video packet without a timestamp at " + p["pos"].get<std::string>();
    const int64_t timestamp = p[field].get<int64_t>();
    packets.push_back({std::stoull(p["pos"].get<std::string>()), timestamp,
                       p.contains("pts") ? p["pts"].get<int64_t>() : timestamp});
  }
  // Being stable, the sort leaves packets that share a position in the order ffprobe listed them.
  std::stable_sort(packets.begin(), packets.end(),
                   [](const TimedPacket& a, const TimedPacket& b) { return a.pos < b.pos; });
  return {};
}

}  // namespace korvane::e2e
