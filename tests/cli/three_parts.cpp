/*
 * Builds one joined recording in memory from three ffmpeg runs and derives the test inputs and
 * expectations from it. Part positions are kept as offsets into the 188-byte form and scaled when
 * a test asks for units with a stamp ahead of each packet. A plan finds its PMT by way of the
 * recording's own PAT, and the head check then compares a clip's first units with the units that
 * plan points at. The ffprobe summary lets tests look at a finished file from outside.
 */
#include "three_parts.h"

#include <memory>

#include "cli_runner.h"

namespace korvane::cli_testing {
namespace {

// Keeps the low five bits of byte 1 as the top of the 13-bit PID, so the flag bits above them do
// not count: 0x5F 0xFF gives 0x1FFF.
uint32_t pid_of(const uint8_t* p) { return ((p[1] & 0x1Fu) << 8) | p[2]; }

Bytes make_part(const fixtures::ScratchDir& dir, const std::string& name, const std::string& size, int channels,
                const std::string& seconds) {
  const std::string path = dir.path() + "/" + name;
  const CliResult made = run_program(
      "ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=30000/1001",
                 "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", seconds, "-c:v", "mpeg2video", "-b:v",
                 "2M", "-c:a", "aac", "-ac", std::to_string(channels), "-f", "mpegts", path});
  EXPECT_EQ(made.status, 0) << "ffmpeg failed (it is one of the project's dependencies): " << made.err;
  return fixtures::read_file(path);
}

// The first unit on `pid` at or after `from` whose packet starts a section.
uint64_t first_section_unit(const Bytes& bytes, uint32_t unit, uint32_t pid, uint64_t from) {
  // `from` must lie on a unit boundary, as the steps are whole units; a cut-off unit at the end is
  // not read.
  for (uint64_t at = from; at + unit <= bytes.size(); at += unit) {
    const uint8_t* p = bytes.data() + at + (unit - 188);
    if (p[0] == 0x47 && (p[1] & 0x40) != 0 && pid_of(p) == pid) return at;
  }
  ADD_FAILURE() << "no section on PID " << pid;
  return 0;
}

std::string hex(uint32_t value) {
  // Room for 0x, eight hex digits and the terminating zero, 11 bytes in all.
  char text[12];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

}  // namespace

const ThreeParts& three_parts() {
  // The static runs the recipe on the first call and later calls share the result. The scratch
  // files are needed only inside the lambda, since their bytes are read into memory.
  static const std::unique_ptr<ThreeParts> made = [] {
    auto parts = std::make_unique<ThreeParts>();
    const fixtures::ScratchDir dir;
    const Bytes lead_in = make_part(dir, "lead-in.ts", "720x480", 2, "2");
    const Bytes programme = make_part(dir, "programme.ts", "1440x1080", 6, "1");
    const Bytes tail = make_part(dir, "tail.ts", "720x480", 2, "1");
    parts->joined = lead_in;
    // Each position is the joined size before the next part is appended, so these lines must keep
    // their order.
    parts->programme_at = lead_in.size();
    fixtures::append(parts->joined, programme);
    parts->tail_at = parts->joined.size();
    fixtures::append(parts->joined, tail);
    return parts;
  }();
  return *made;
}

Bytes in_units(const ThreeParts& parts, uint32_t unit) {
  return unit == 188 ? parts.joined : fixtures::to_m2ts(parts.joined);
}

// Divides first to get the packet index: 376 is packet 2, which starts at 384 in 192-byte units.
uint64_t scaled(uint64_t pos188, uint32_t unit) { return pos188 / 188 * unit; }

ClipPlan programme_plan(const std::string& path, const ThreeParts& parts, uint32_t unit, bool with_end) {
  ClipPlan plan;
  plan.path = path;
  plan.startpos = scaled(parts.programme_at, unit);
  if (with_end) plan.endpos = scaled(parts.tail_at, unit);
  const Bytes bytes = in_units(parts, unit);
  const uint64_t pat = first_section_unit(bytes, unit, 0, 0);
  // The first programme entry of the PAT (bytes 13 to 16 of its packet) names the PMT's PID.
  const uint32_t pmt_pid = pid_of(bytes.data() + pat + (unit - 188) + 14);
  // Searching from startpos skips the lead-in's PMTs, which describe its stereo sound and not the
  // programme's six channels.
  plan.pmtpos = first_section_unit(bytes, unit, pmt_pid, plan.startpos);
  return plan;
}

testing::AssertionResult is_head(const Bytes& head, const Bytes& recording, const ClipPlan& plan, uint32_t unit) {
  if (head.size() % unit != 0) return testing::AssertionFailure() << head.size() << " bytes: not whole units";
  const uint32_t extra = unit - 188;
  const uint8_t* stamp = recording.data() + plan.startpos;
  uint64_t pat = 0;
  while (pid_of(recording.data() + pat + extra) != 0) pat += unit;
  for (uint64_t at = 0; at < head.size(); at += unit) {
    const uint8_t* got = head.data() + at;
    // In 188-byte units `extra` is 0, so this compares nothing and holds.
    if (!std::equal(stamp, stamp + extra, got)) return testing::AssertionFailure() << "unit at " << at << ": stamp";
    const uint8_t* want = nullptr;
    if (at == 0) want = recording.data() + pat + extra;
    if (at == unit) want = recording.data() + *plan.pmtpos + extra;
    if (want != nullptr) {
      // Any repetition of the table will do: the continuity_counter may differ.
      auto same_but_counter = [](const uint8_t* a, const uint8_t* b) {
        // Only the low four bits of byte 3 are ignored: 0x15 and 0x1A match, 0x15 and 0x35 do not.
        return std::equal(a, a + 3, b) && (a[3] & 0xF0) == (b[3] & 0xF0) && std::equal(a + 4, a + 188, b + 4);
      };
      if (!same_but_counter(want, got + extra)) {
        return testing::AssertionFailure() << "unit at " << at << " is not the recording's " << (at ? "PMT" : "PAT");
      }
      continue;
    }
    // A null packet: PID 0x1FFF, payload only, all stuffing.
    if (got[extra] != 0x47 || pid_of(got + extra) != 0x1FFF || (got[extra + 3] & 0x30) != 0x10 ||
        std::any_of(got + extra + 4, got + unit, [](uint8_t b) { return b != 0xFF; })) {
      return testing::AssertionFailure() << "unit at " << at << " is not a null packet (PID "
                                         << hex(pid_of(got + extra)) << ")";
    }
  }
  return testing::AssertionSuccess();
}

RecordingOn::RecordingOn(fixtures::FsKind kind, uint64_t image_bytes, uint32_t unit) : fs(kind, image_bytes) {
  // Without a mount `dir` stays null and `recording` and `input` stay empty, so tests must check
  // the mount before using them.
  if (!fs.mounted()) return;
  dir = std::make_unique<fixtures::ScratchDir>(fs.path());
  recording = in_units(three_parts(), unit);
  input = dir->write("rec.ts", recording);
}

WriteResult write_quietly(const ClipPlan& plan, const WriteOptions& options) {
  Listener quiet;
  return write_clip(plan, options, quiet);
}

nlohmann::json probe_summary(const std::string& path) {
  const CliResult probed =
      run_program("ffprobe", {"-v", "error", "-show_entries",
                              "stream=codec_type,codec_name,width,height,channels:format=duration", "-of", "json", path});
  EXPECT_EQ(probed.status, 0) << path << ": " << probed.err;
  // EXPECT_EQ does not leave the function; returning a JSON null here keeps the output of a failed
  // run away from the parser, which throws on malformed text.
  if (probed.status != 0) return nullptr;
  return nlohmann::json::parse(probed.out);
}

}  // namespace korvane::cli_testing
