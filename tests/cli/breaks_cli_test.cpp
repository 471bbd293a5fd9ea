// korvane-cli's commercial breaks on recordings made with ffmpeg when the
// tests run: programme sound like speech (with pauses, a quiet scene, music)
// and breaks of spots, each spot with a short silence at its head and its
// tail. Every expected time comes from the recipe that made the recording.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli_runner.h"

namespace korvane::cli_testing {
namespace {

// A talking voice: a wavering pitch under a syllable-rate swell.
constexpr const char* kSpeech = "0.25*sin(2*PI*(180+40*sin(2*PI*0.7*t))*t)*(0.55+0.45*sin(2*PI*4*t))";
constexpr const char* kSpot = "0.3*sin(2*PI*600*t)*(0.7+0.3*sin(2*PI*2*t))";
// A quiet scene: noise about 45 dB below full scale, above silence.
constexpr const char* kQuiet = "0.01*(random(0)*2-1)";
// Music: a chord whose notes end in a short rest.
constexpr const char* kMusic = "0.15*(sin(2*PI*262*t)+sin(2*PI*330*t)+sin(2*PI*392*t))*lt(mod(t\\,1.3)\\,1.15)";
// A GOP is 12 pictures at 24000/1001 per second.
constexpr double kGop = 12 * 1001.0 / 24000.0;

struct Piece {
  std::string expr;  // the sound, "0" for silence
  double seconds;
  int channels;
};

struct TrueBreak {
  double start;
  double end;
  std::vector<int> spots;
};

struct Recipe {
  std::vector<Piece> pieces;
  std::vector<TrueBreak> breaks;
  double total = 0;
  int channels = 2;  // of the programme; breaks are stereo
  size_t spot_count = 0;
  double programme_start = 0;  // where the layout rule cuts
  double first_timestamp = 0;  // seconds the recording's clock starts at (ffmpeg adds its own delay)
  std::string muxrate;  // ffmpeg's -muxrate: null packets make the file that large

  void add(const std::string& expr, double seconds, int ch) {
    pieces.push_back(Piece{expr, seconds, ch});
    total += seconds;
  }
  // Speech for `seconds` with silent pauses (offset into it, length).
  Recipe& speech(double seconds, const std::vector<std::pair<double, double>>& pauses = {}) {
    double at = 0;
    for (const auto& [offset, length] : pauses) {
      add(kSpeech, offset - at, channels);
      add("0", length, channels);
      at = offset + length;
    }
    add(kSpeech, seconds - at, channels);
    return *this;
  }
  Recipe& sound(const char* expr, double seconds) {
    add(expr, seconds, channels);
    return *this;
  }
  // Spots of these lengths, each with a head and a tail silence of 0.15 to 0.5 s.
  Recipe& spots(const std::vector<int>& lengths) {
    static constexpr double heads[] = {0.15, 0.5, 0.3, 0.2};
    static constexpr double tails[] = {0.4, 0.15, 0.5, 0.25};
    const double start = total;
    for (int length : lengths) {
      const double head = heads[spot_count % 4];
      const double tail = tails[spot_count % 4];
      ++spot_count;
      add("0", head, 2);
      add(kSpot, length - head - tail, 2);
      add("0", tail, 2);
    }
    breaks.push_back(TrueBreak{start, total, lengths});
    return *this;
  }
};

// One ffmpeg run per stretch of one layout, timed to follow the one before,
// joined byte for byte: a 5.1 programme whose breaks are stereo.
void make_recording(const Recipe& recipe, const std::string& path, const fixtures::ScratchDir& dir) {
  std::ofstream out(path, std::ios::binary);
  double at = recipe.first_timestamp;
  for (size_t first = 0, run = 0; first < recipe.pieces.size(); ++run) {
    size_t last = first;
    double seconds = 0;
    std::string filter;
    std::string inputs;
    const int channels = recipe.pieces[first].channels;
    for (; last < recipe.pieces.size() && recipe.pieces[last].channels == channels; ++last) {
      const Piece& p = recipe.pieces[last];
      char piece[512];
      std::snprintf(piece, sizeof piece, "aevalsrc=%s|%s:s=48000:d=%.3f[a%zu];", p.expr.c_str(), p.expr.c_str(),
                    p.seconds, last);
      filter += piece;
      inputs += "[a" + std::to_string(last) + "]";
      seconds += p.seconds;
    }
    filter += inputs + "concat=n=" + std::to_string(last - first) + ":v=0:a=1[out]";
    const std::string part = dir.path() + "/run" + std::to_string(run) + ".ts";
    char duration[64];
    std::snprintf(duration, sizeof duration, "color=c=gray:size=176x480:rate=24000/1001:duration=%.3f", seconds);
    std::vector<std::string> args{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", duration,
                                  "-filter_complex", filter, "-map", "0:v", "-map", "[out]", "-c:v", "mpeg2video",
                                  "-g", "12", "-b:v", "100k", "-c:a", "aac", "-b:a", "96k", "-ac",
                                  std::to_string(channels), "-output_ts_offset", std::to_string(at)};
    if (!recipe.muxrate.empty()) args.insert(args.end(), {"-muxrate", recipe.muxrate});
    args.insert(args.end(), {"-f", "mpegts", part});
    const CliResult made = run_program("ffmpeg", args);
    ASSERT_EQ(made.status, 0) << "ffmpeg failed (it is one of the project's dependencies): " << made.err;
    out << slurp(part);
    at += seconds;
    first = last;
  }
}

// The time the clip's pictures span by ffprobe: from the earliest to the
// end of the latest.
double picture_seconds(const std::string& path) {
  const CliResult probed = run_program("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                   "packet=pts_time,duration_time", "-of", "csv=p=0", path});
  EXPECT_EQ(probed.status, 0) << probed.err;
  double first = 1e18, last = -1e18;
  std::istringstream in(probed.out);
  for (std::string line; std::getline(in, line);) {
    double pts = 0, duration = 0;
    if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) != 2) continue;
    first = std::min(first, pts);
    last = std::max(last, pts + duration);
  }
  return last - first;
}

struct BreakCase {
  const char* name;
  Recipe recipe;
};

// Pauses in speech, two of them exactly 15 s apart with nothing beside
// them, a second-long silence off any spot grid, a quiet scene, music.
Recipe stereo_recipe() {
  return Recipe{}
      .speech(7.3, {{2.1, 0.3}, {4.6, 0.45}})
      .spots({15, 15})
      .speech(17.0, {{0.8, 0.3}, {9.1, 1.0}, {15.8, 0.3}})
      .spots({15, 5, 60})
      .sound(kQuiet, 6.0)
      .sound(kMusic, 7.8)
      .speech(5.2, {{2.5, 0.4}});
}

std::vector<BreakCase> break_cases() {
  std::vector<BreakCase> cases;
  cases.push_back({"stereo", stereo_recipe()});
  // A break of eight spots opening the recording, one closing it.
  cases.push_back({"at_the_edges", Recipe{}
                                       .spots({15, 15, 15, 15, 15, 10, 15, 15})
                                       .speech(12.6, {{3.3, 0.35}, {6.9, 0.5}})
                                       .spots({30, 15})});
  // The programme in 5.1 after a stereo one: the layout rule cuts at the
  // change, and the breaks are sought from there.
  Recipe surround;
  surround.add(kSpeech, 4.0, 2);
  surround.programme_start = surround.total;
  surround.channels = 6;
  surround.speech(8.0, {{3.0, 0.3}}).spots({15, 15}).speech(6.0, {{1.7, 0.4}});
  cases.push_back({"surround_with_stereo_breaks", surround});
  // Large enough (null packets) that its sound is decoded in several
  // stretches of the file, one of them starting within the break.
  Recipe large = Recipe{}.speech(4.0, {{2.0, 0.3}}).spots({15, 15}).speech(4.0);
  large.muxrate = "5M";
  cases.push_back({"large_file", large});
  cases.push_back({"no_break", Recipe{}
                                   .speech(14.0, {{1.2, 0.3}, {4.9, 0.4}, {9.4, 0.25}, {12.0, 0.6}})
                                   .sound(kMusic, 9.0)
                                   .sound(kQuiet, 4.0)
                                   .speech(16.0, {{0.5, 0.3}, {15.5, 0.3}})});
  return cases;
}

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

class BreakRecordings : public ::testing::TestWithParam<BreakCase> {};

TEST_P(BreakRecordings, EveryBreakFoundWithinAGopAndNothingElse) {
  const Recipe& recipe = GetParam().recipe;
  fixtures::ScratchDir dir;
  const std::string rec = dir.path() + "/rec.ts";
  ASSERT_NO_FATAL_FAILURE(make_recording(recipe, rec, dir));
  // The scan sees the opening only, where the layout rule cuts (or finds
  // nothing to cut: the clip is the whole recording).
  const CliResult run = run_cli({"analyse", "--json", "--breaks", "--lead-in", "10", rec});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json report = nlohmann::json::parse(run.out);
  const double edge = kGop + 0.01;
  ASSERT_NEAR(report["starttime"].get<double>(), recipe.programme_start, edge);
  const nlohmann::json& found = report["breaks"];
  ASSERT_EQ(found.size(), recipe.breaks.size()) << found.dump();
  for (size_t i = 0; i < recipe.breaks.size(); ++i) {
    const TrueBreak& truth = recipe.breaks[i];
    EXPECT_NEAR(found[i]["start"].get<double>(), truth.start, edge) << "break " << i;
    // A break that runs to the end of the recording ends with it.
    EXPECT_NEAR(found[i]["end"].get<double>(), std::min(truth.end, recipe.total), edge) << "break " << i;
    EXPECT_EQ(found[i]["spots"].get<std::vector<int>>(), truth.spots) << "break " << i;
    EXPECT_LT(found[i]["startpos"].get<uint64_t>(), found[i]["endpos"].get<uint64_t>());
    EXPECT_EQ(found[i]["layout_change"].get<bool>(), recipe.channels != 2) << "break " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Recipes, BreakRecordings, ::testing::ValuesIn(break_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Two recordings joined byte for byte, the second's clock starting anew:
// back into the first's span, back across the 33-bit wrap, and far ahead.
// The breaks of both are found where they lie in the file, the second's in
// the second recording's bytes.
TEST(BreakRecordingsJoined, BreaksEitherSideOfATimestampJump) {
  const Recipe first = Recipe{}.speech(10.0, {{4.0, 0.3}}).spots({15, 15}).speech(7.0);
  fixtures::ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(make_recording(first, dir.path() + "/a.ts", dir));
  const std::string head = slurp(dir.path() + "/a.ts");
  for (const double second_start : {5.0, 95400.0, 1000.0}) {
    SCOPED_TRACE(second_start);
    Recipe second = Recipe{}.speech(9.0, {{2.5, 0.4}}).spots({15, 30}).speech(10.0);
    second.first_timestamp = second_start;
    ASSERT_NO_FATAL_FAILURE(make_recording(second, dir.path() + "/b.ts", dir));
    const std::string rec = dir.path() + "/rec.ts";
    { std::ofstream(rec, std::ios::binary) << head << slurp(dir.path() + "/b.ts"); }
    const CliResult run = run_cli({"analyse", "--json", "--breaks", "--edl", dir.path() + "/rec.edl", rec});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json found = nlohmann::json::parse(run.out)["breaks"];
    ASSERT_EQ(found.size(), 2u) << found.dump();
    const double edge = kGop + 0.01;
    // The EDL counts on through the jump, as a player plays the file.
    double start = 0, end = 0;
    std::istringstream edl(slurp(dir.path() + "/rec.edl"));
    std::string line;
    std::getline(edl, line);
    ASSERT_TRUE(std::getline(edl, line));
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf", &start, &end), 2) << line;
    EXPECT_NEAR(start, first.total + second.breaks[0].start, edge);
    EXPECT_NEAR(end, first.total + second.breaks[0].end, edge);
    EXPECT_NEAR(found[0]["start"].get<double>(), first.breaks[0].start, edge);
    EXPECT_NEAR(found[0]["end"].get<double>(), first.breaks[0].end, edge);
    EXPECT_EQ(found[0]["spots"].get<std::vector<int>>(), first.breaks[0].spots);
    EXPECT_LT(found[0]["endpos"].get<uint64_t>(), head.size());
    EXPECT_NEAR(found[1]["start"].get<double>(), first.total + second.breaks[0].start, edge);
    EXPECT_NEAR(found[1]["end"].get<double>(), first.total + second.breaks[0].end, edge);
    EXPECT_EQ(found[1]["spots"].get<std::vector<int>>(), second.breaks[0].spots);
    EXPECT_GT(found[1]["startpos"].get<uint64_t>(), head.size());
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The file offset of the first video packet whose PTS is at or past `seconds`.
size_t video_pos_at(const std::string& path, double seconds) {
  const CliResult probed = run_program("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                   "packet=pts_time,pos", "-of", "csv=p=0", path});
  EXPECT_EQ(probed.status, 0) << probed.err;
  std::istringstream in(probed.out);
  for (std::string line; std::getline(in, line);) {
    double pts = 0;
    long long pos = 0;
    if (std::sscanf(line.c_str(), "%lf,%lld", &pts, &pos) == 2 && pts >= seconds) return static_cast<size_t>(pos);
  }
  return std::string::npos;
}

// Three seconds of a spot lost on the way (a reception dropout: the bytes
// are missing, the timestamps go on): the spot keeps its length.
TEST(BreakRecordingsDropout, ASpotWithSoundLostKeepsItsLength) {
  const Recipe recipe = Recipe{}.speech(10.0, {{4.0, 0.3}}).spots({15, 15}).speech(8.0);
  fixtures::ScratchDir dir;
  const std::string made = dir.path() + "/made.ts";
  ASSERT_NO_FATAL_FAILURE(make_recording(recipe, made, dir));
  // ffmpeg starts its clock a little after 0: the recording's first picture is its time 0.
  const CliResult first = run_program("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                  "stream=start_time", "-of", "csv=p=0", made});
  ASSERT_EQ(first.status, 0) << first.err;
  const double origin = std::stod(first.out);
  const size_t from = video_pos_at(made, origin + 16.0), to = video_pos_at(made, origin + 19.0);
  ASSERT_LT(from, to);
  const std::string bytes = slurp(made);
  const std::string rec = dir.path() + "/rec.ts";
  { std::ofstream(rec, std::ios::binary) << bytes.substr(0, from) << bytes.substr(to); }
  const CliResult run = run_cli({"analyse", "--json", "--breaks", rec});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json found = nlohmann::json::parse(run.out)["breaks"];
  ASSERT_EQ(found.size(), 1u) << found.dump();
  EXPECT_NEAR(found[0]["start"].get<double>(), recipe.breaks[0].start, kGop + 0.01);
  EXPECT_EQ(found[0]["spots"].get<std::vector<int>>(), recipe.breaks[0].spots);
}

uint16_t pid_of(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(((bytes[at + 1] & 0x1F) << 8) | static_cast<uint8_t>(bytes[at + 2]));
}

// The last packet of `pid` starting a payload unit wholly before `end`
// (ffmpeg's PAT and PMT sections fit in one packet each).
std::string last_table_packet(const std::string& rec, uint16_t pid, size_t end) {
  std::string found;
  for (size_t at = 0; at + 188 <= end; at += 188) {
    const bool payload_unit_start_indicator = (rec[at + 1] & 0x40) != 0;
    if (pid_of(rec, at) == pid && payload_unit_start_indicator) found = rec.substr(at, 188);
  }
  return found;
}

// The programme without its breaks, as one clip and as a clip per part;
// the breaks as an EDL and as chapters.
TEST(BreakWrites, ProgrammeWithoutItsBreaks) {
  const Recipe recipe = stereo_recipe();
  fixtures::ScratchDir dir;
  const std::string rec = dir.path() + "/rec.ts";
  ASSERT_NO_FATAL_FAILURE(make_recording(recipe, rec, dir));
  const double edge = kGop + 0.01;
  const size_t joins = recipe.breaks.size();

  const CliResult analysed = run_cli({"analyse", "--breaks", "--edl", dir.path() + "/rec.edl", "--chapters",
                                      dir.path() + "/rec.ffmeta", rec});
  ASSERT_EQ(analysed.status, 0) << analysed.err;
  const std::vector<std::string> edl = lines_of(slurp(dir.path() + "/rec.edl"));
  ASSERT_EQ(edl.size(), recipe.breaks.size());
  for (size_t i = 0; i < edl.size(); ++i) {
    double start = 0, end = 0;
    int action = 0;
    ASSERT_EQ(std::sscanf(edl[i].c_str(), "%lf %lf %d", &start, &end, &action), 3) << edl[i];
    EXPECT_NEAR(start, recipe.breaks[i].start, edge);
    EXPECT_NEAR(end, recipe.breaks[i].end, edge);
    EXPECT_EQ(action, 3);
  }
  const CliResult chapters = run_program("ffprobe", {"-v", "error", "-f", "ffmetadata", "-i", dir.path() + "/rec.ffmeta",
                                                     "-show_chapters", "-of", "json"});
  ASSERT_EQ(chapters.status, 0) << chapters.err;
  std::vector<std::pair<double, double>> break_chapters;
  size_t part_chapters = 0;
  const nlohmann::json chapter_list = nlohmann::json::parse(chapters.out);
  for (const auto& c : chapter_list["chapters"]) {
    const std::string title = c["tags"]["title"];
    if (title.rfind("break", 0) == 0) {
      break_chapters.emplace_back(std::stod(c["start_time"].get<std::string>()),
                                  std::stod(c["end_time"].get<std::string>()));
    } else if (title.rfind("part", 0) == 0) {
      ++part_chapters;
    }
  }
  ASSERT_EQ(break_chapters.size(), recipe.breaks.size());
  EXPECT_EQ(part_chapters, recipe.breaks.size() + 1);
  for (size_t i = 0; i < break_chapters.size(); ++i) {
    EXPECT_NEAR(break_chapters[i].first, recipe.breaks[i].start, edge);
    EXPECT_NEAR(break_chapters[i].second, recipe.breaks[i].end, edge);
  }

  const CliResult split = run_cli({"write", "--split-breaks", "--name", "{stem}-{part}{ext}", rec});
  ASSERT_EQ(split.status, 0) << split.err;
  const std::vector<std::string> parts = lines_of(split.out);
  ASSERT_EQ(parts.size(), recipe.breaks.size() + 1) << split.out;
  // The programme between the breaks, by the recipe.
  std::vector<double> programme{recipe.breaks[0].start};
  for (size_t i = 0; i + 1 < recipe.breaks.size(); ++i) {
    programme.push_back(recipe.breaks[i + 1].start - recipe.breaks[i].end);
  }
  programme.push_back(recipe.total - recipe.breaks.back().end);
  double parts_total = 0;
  uint64_t parts_bytes = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(parts[i], dir.path() + "/rec-" + std::to_string(i + 1) + ".ts");
    const double seconds = picture_seconds(parts[i]);
    EXPECT_NEAR(seconds, programme[i], 2 * edge) << parts[i];
    parts_total += seconds;
    parts_bytes += slurp(parts[i]).size();
  }

  // Each later part opens with the PAT and the PMT last sent before it,
  // then its own bytes.
  const CliResult pmt_pid =
      run_program("ffprobe", {"-v", "error", "-show_entries", "program=pmt_pid", "-of", "csv=p=0", rec});
  ASSERT_EQ(pmt_pid.status, 0) << pmt_pid.err;
  const std::string recording = slurp(rec);
  const CliResult tabled =
      run_cli({"write", "--split-breaks", "--with-pat-pmt", "--name", "{stem}-tables-{part}{ext}", rec});
  ASSERT_EQ(tabled.status, 0) << tabled.err;
  const std::vector<std::string> tabled_parts = lines_of(tabled.out);
  ASSERT_EQ(tabled_parts.size(), parts.size()) << tabled.out;
  for (size_t i = 1; i < tabled_parts.size(); ++i) {
    const std::string clip = slurp(tabled_parts[i]);
    ASSERT_GT(clip.size(), 2u * 188) << tabled_parts[i];
    const size_t start = recording.find(clip.substr(2 * 188, 4 * 188));
    ASSERT_NE(start, std::string::npos) << tabled_parts[i];
    EXPECT_EQ(clip.compare(2 * 188, std::string::npos, recording, start, clip.size() - 2 * 188), 0);
    EXPECT_EQ(clip.substr(0, 188), last_table_packet(recording, 0x0000, start)) << tabled_parts[i];
    EXPECT_EQ(clip.substr(188, 188), last_table_packet(recording, static_cast<uint16_t>(std::stoi(pmt_pid.out)), start))
        << tabled_parts[i];
  }

  const std::string joined = dir.path() + "/joined.ts";
  const CliResult drop = run_cli({"write", "--drop-breaks", "-o", joined, rec});
  ASSERT_EQ(drop.status, 0) << drop.err;
  EXPECT_NEAR(picture_seconds(joined), parts_total, 0.05 * static_cast<double>(joins));
  const std::string clip = slurp(joined);
  EXPECT_EQ(clip.size(), parts_bytes);
  // Before the first join nothing has moved: the recording's own bytes.
  const std::string first_part = slurp(parts[0]);
  EXPECT_EQ(clip.compare(0, first_part.size(), first_part), 0);
  const CliResult decoded = run_program("ffmpeg", {"-nostdin", "-v", "error", "-i", joined, "-f", "null", "-"});
  EXPECT_EQ(decoded.status, 0);
  EXPECT_LE(lines_of(decoded.err).size(), 2 * joins) << decoded.err;

  // watch takes the same choice: the same clip, its JSON line counting the breaks.
  const std::string watched = dir.path() + "/watched";
  const std::string out = dir.path() + "/out";
  ASSERT_EQ(::mkdir(watched.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
  { std::ofstream(watched + "/rec.ts", std::ios::binary) << slurp(rec); }
  const CliResult watch = run_cli({"watch", "--once", "--json", "--drop-breaks", "--out", out, watched});
  ASSERT_EQ(watch.status, 0) << watch.err;
  const nlohmann::json line = nlohmann::json::parse(lines_of(watch.out).at(0));
  EXPECT_EQ(line["breaks"], joins);
  EXPECT_EQ(slurp(line["output"].get<std::string>()), clip);
}

// A watcher whose clips land in the folder it watches, writing each
// programme part as its own clip: a second run takes none of them for a
// recording.
TEST(BreakWrites, WatchRecordsEveryPartItWrote) {
  const Recipe recipe = Recipe{}.speech(7.3, {{2.1, 0.3}}).spots({15, 15}).speech(6.0, {{2.5, 0.4}});
  fixtures::ScratchDir dir;
  const std::string folder = dir.path() + "/rec";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_NO_FATAL_FAILURE(make_recording(recipe, folder + "/news.ts", dir));
  const CliResult first = run_cli({"watch", "--once", "--json", "--split-breaks", folder});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::vector<std::string> lines = lines_of(first.out);
  ASSERT_EQ(lines.size(), 1u) << first.out;
  const nlohmann::json parts = nlohmann::json::parse(lines[0])["parts"];
  ASSERT_EQ(parts.size(), recipe.breaks.size() + 1) << lines[0];
  const CliResult second = run_cli({"watch", "--once", "--json", "--split-breaks", folder});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, "");
  size_t clips = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) clips += entry.path().extension() == ".ts";
  EXPECT_EQ(clips, parts.size() + 1);
}

// With MPEG audio as its only sound (stream_type 0x04 at 24 kHz) there is
// nothing to seek the breaks by: write says so once, under its own code,
// and writes nothing.
TEST(BreakWrites, NoAacAudioIsItsOwnFault) {
  fixtures::ScratchDir dir;
  const std::string rec = dir.path() + "/rec.ts";
  const CliResult made = run_program(
      "ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=gray:size=176x480:rate=24000/1001:duration=4",
                 "-f", "lavfi", "-i", "sine=f=440:r=24000:d=4", "-c:v", "mpeg2video", "-g", "12", "-b:v", "100k", "-c:a",
                 "mp2", "-ar", "24000", "-f", "mpegts", rec});
  ASSERT_EQ(made.status, 0) << made.err;
  const CliResult probed =
      run_program("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_name", "-of",
                              "csv=p=0", rec});
  ASSERT_EQ(lines_of(probed.out).at(0), "mp2");
  const std::string out = dir.path() + "/out";
  ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
  for (const char* way : {"--drop-breaks", "--split-breaks"}) {
    SCOPED_TRACE(way);
    const CliResult json = run_cli({"write", "--json", way, "--out", out, rec});
    EXPECT_EQ(json.status, 1);
    const nlohmann::json line = nlohmann::json::parse(json.out);
    EXPECT_EQ(line["error"], "no-break-audio");
    EXPECT_EQ(line["message"], "cannot find the breaks of " + rec + ": it has no AAC main audio to find them by");
    const CliResult plain = run_cli({"write", way, "--out", out, rec});
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.err.find("korvane-cli: " + line["message"].get<std::string>() + "\n"), std::string::npos)
        << plain.err;
    EXPECT_EQ(plain.err.find("nothing could be read"), std::string::npos) << plain.err;
  }
  EXPECT_TRUE(std::filesystem::is_empty(out));
}

}  // namespace
}  // namespace korvane::cli_testing
