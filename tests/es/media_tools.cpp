/*
 * Runs ffmpeg and ffprobe through the shell and turns their output into JSON or traced fields, and
 * cuts transport stream files into packets and PES payloads. The probe and trace functions quote
 * the path, capture standard output and parse it, while run_ffmpeg reports only success. A probe
 * result is narrowed to one stream, whose PID then selects the packets to read. Missing streams,
 * lost sync and absent PES data are thrown as exceptions, so they end a test at once.
 */
#include "media_tools.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace korvane::test_support {
namespace {

// A single-quoted shell string cannot contain a single quote, so each one closes the string, adds
// an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Standard output of a shell command.
std::string command_output(const std::string& command) {
  // The deleter closes the pipe on every way out, exceptions included. It discards the exit
  // status, so a failed command shows only through what it printed.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("cannot run: " + command);
  std::string out;
  char chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0) out.append(chunk, n);
  return out;
}

size_t payload_offset(const uint8_t* packet) {
  // Control 1 means payload only, right after the 4-byte header. Control 3 puts a length byte and
  // that many adaptation bytes first: a length of 7 gives 5 + 7 = 12. Control 2 has no payload,
  // and 188 says so.
  const uint8_t control = (packet[3] >> 4) & 3;
  if (control == 2) return 188;
  return control == 3 ? 5u + packet[4] : 4u;
}

}  // namespace

bool media_tools_available() {
  return std::system("ffmpeg -version > /dev/null 2>&1") == 0 && std::system("ffprobe -version > /dev/null 2>&1") == 0;
}

// The arguments reach the shell as they are, so callers must quote their own paths. Without
// -nostdin ffmpeg could read the test runner's input.
bool run_ffmpeg(const std::string& arguments) {
  const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments;
  return std::system(command.c_str()) == 0;
}

nlohmann::json probe_streams(const std::string& path) {
  // Error text is dropped so that only JSON reaches the parser. If ffprobe prints nothing, parse
  // throws.
  const std::string command = "ffprobe -v quiet -show_streams -of json " + quoted(path) + " 2>/dev/null";
  return nlohmann::json::parse(command_output(command)).at("streams");
}

// ffmpeg logs to standard error, so the command redirects it into the output that is captured.
// Stream copy into the null muxer runs the filter without decoding or writing a file.
std::vector<TracedUnit> trace_headers(const std::string& path) {
  // The filter logs at info level, one line per field:
  // "[trace_headers @ 0x...] 42          delta_scale[0]        000000011111110 = 127"
  // and a line holding only the title before each syntax structure.
  const std::string command = "ffmpeg -nostdin -hide_banner -loglevel info -i " + quoted(path) +
                              " -map 0:v:0 -c copy -bsf:v trace_headers -f null - 2>&1";
  std::istringstream lines(command_output(command));
  std::vector<TracedUnit> units;
  const std::string tag = "[trace_headers @ ";
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(tag, 0) != 0) continue;
    const size_t body = line.find("] ");
    if (body == std::string::npos) continue;
    std::istringstream words(line.substr(body + 2));
    TracedField field{};
    std::string bits;
    std::string equals;
    // A title such as Sequence Parameter Set fails at the first read, because its first word is
    // not a number. It then opens a new unit, and later fields go to that unit.
    if (words >> field.position >> field.name >> bits >> equals >> field.value && equals == "=") {
      if (units.empty()) throw std::runtime_error("trace_headers printed a field before any title");
      units.back().fields.push_back(field);
    } else {
      units.push_back(TracedUnit{line.substr(body + 2), {}});
    }
  }
  return units;
}

std::string avc_profile_level_label(const nlohmann::json& video) {
  std::string profile = video.at("profile").get<std::string>();
  // korvane names Constrained Baseline by its profile_idc alone, and shows
  // profiles it has no name for by their number.
  if (profile == "Constrained Baseline") profile = "Baseline";
  if (profile == "High 4:4:4 Predictive") profile = "UnknownProfile(244)";
  const int level = video.at("level").get<int>();
  // The level comes as ten times its value: 41 gives 4.1, and 40 gives plain 4 without a decimal.
  std::string level_text = std::to_string(level / 10);
  if (level % 10 != 0) level_text += "." + std::to_string(level % 10);
  return profile + "@" + level_text;
}

// The result refers into streams, so a caller that passes a temporary must copy it within the same
// statement, as the tests do by storing a json value.
const nlohmann::json& stream_of_type(const nlohmann::json& streams, const std::string& codec_type) {
  for (const auto& s : streams) {
    if (s.value("codec_type", "") == codec_type) return s;
  }
  throw std::runtime_error("no " + codec_type + " stream");
}

uint16_t stream_pid(const nlohmann::json& stream) {
  return static_cast<uint16_t>(std::stoul(stream.at("id").get<std::string>(), nullptr, 16));
}

double parse_rate(const std::string& rate) {
  const size_t slash = rate.find('/');
  if (slash == std::string::npos) return std::stod(rate);
  return std::stod(rate.substr(0, slash)) / std::stod(rate.substr(slash + 1));
}

std::vector<const uint8_t*> packets_of_pid(const fixtures::Bytes& file, uint16_t pid) {
  std::vector<const uint8_t*> out;
  // A tail shorter than 188 bytes is left out.
  for (size_t at = 0; at + 188 <= file.size(); at += 188) {
    const uint8_t* p = file.data() + at;
    if (p[0] != 0x47) throw std::runtime_error("lost packet sync");
    // The PID is 13 bits wide; the mask removes the three flag bits above it, so bytes 0x41 0x00
    // give 0x100.
    if ((((p[1] & 0x1F) << 8) | p[2]) == pid) out.push_back(p);
  }
  return out;
}

fixtures::Bytes first_pes_payload(const fixtures::Bytes& file, uint16_t pid) {
  fixtures::Bytes pes;
  bool started = false;
  for (const uint8_t* p : packets_of_pid(file, pid)) {
    const bool unit_start = (p[1] & 0x40) != 0;
    // The second unit start begins the next PES packet, so the first one is complete here.
    if (unit_start && started) break;
    started = started || unit_start;
    if (!started) continue;
    const size_t offset = payload_offset(p);
    // A long adaptation field can put the offset at or beyond 188, which would make the range
    // empty or reversed.
    if (offset < 188) pes.insert(pes.end(), p + offset, p + 188);
  }
  // Nine bytes are needed before pes[8] can be read. With a PTS only, pes[8] is 5 and the payload
  // starts at byte 14.
  if (pes.size() < 9) throw std::runtime_error("no PES packet");
  // packet_start_code_prefix, stream_id, PES_packet_length, two flag bytes,
  // PES_header_data_length, then the optional fields it counts.
  return fixtures::Bytes(pes.begin() + 9 + pes[8], pes.end());
}

}  // namespace korvane::test_support
