// korvane-cli watch, run as a service runs it: recordings arrive in a folder
// while it waits, it trims each once it is complete and prints one line per
// recording, and a signal ends it. The waits below only guard against a hang;
// nothing here measures time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <cerrno>
#include <cstring>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/scan_fixtures.h"
#include "cli_runner.h"

namespace korvane::cli_testing {
namespace {

namespace fs = std::filesystem;
using namespace korvane::testing;
using Clock = std::chrono::steady_clock;

constexpr auto kHangGuard = std::chrono::seconds(60);

// PAT, PMT, stereo AAC, MPEG-2 720x480 at packet 10 and 1440x1080 at 30 and
// 40: with no audio switch the programme starts at the height change, so the
// clip is the recording from packet 30 on. `packets` sets the length, which
// tells recordings apart.
constexpr uint32_t kStartPacket = 30;

fixtures::Bytes recording(uint32_t packets = 60, uint16_t second_height = 1080) {
  fixtures::PacketPlan plan;
  plan.at(0, pat_packet())
      .at(1, standard_pmt())
      .at(5, aac_packet(kAudioPid, 2))
      .at(10, mpeg2_packet(kVideoPid, 720, 480))
      .at(kStartPacket, mpeg2_packet(kVideoPid, second_height == 1080 ? 1440 : 720, second_height))
      .at(40, mpeg2_packet(kVideoPid, second_height == 1080 ? 1440 : 720, second_height));
  return plan.build(packets);
}

fixtures::Bytes clip_of(const fixtures::Bytes& rec) {
  return fixtures::Bytes(rec.begin() + kStartPacket * 188, rec.end());
}

// The clip a --json line names.
fixtures::Bytes clip_named(const nlohmann::json& report) {
  return fixtures::read_file(report.at("output").get<std::string>());
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The --json lines by the input's file name.
std::map<std::string, nlohmann::json> reports_by_input(const std::string& out) {
  std::map<std::string, nlohmann::json> reports;
  for (const std::string& line : lines_of(out)) {
    const nlohmann::json report = nlohmann::json::parse(line);
    reports[fs::path(report.at("input").get<std::string>()).filename().string()] = report;
  }
  return reports;
}

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

bool has_temp_file(const std::string& folder) {
  for (const std::string& name : names_in(folder)) {
    if (name.starts_with(".korvane-") && name.ends_with(".part")) return true;
  }
  return false;
}

// Polls `done` until it holds; false when the guard runs out first.
bool eventually(const std::function<bool()>& done) {
  for (const auto give_up = Clock::now() + kHangGuard; Clock::now() < give_up;) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// korvane-cli (or another program) running in the background with its
// output in files.
class Background {
 public:
  explicit Background(const std::vector<std::string>& args) : Background(cli_program(), args) {}
  Background(const std::string& program, const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> storage = {program};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  pid_t pid() const { return pid_; }
  ~Background() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  bool started() const { return pid_ > 0; }
  std::string out() const { return slurp(out_path()); }
  std::string err() const { return slurp(err_path()); }
  // Once the watch is in place, a file that arrives is seen arriving.
  bool wait_until_watching() const {
    return eventually([this] { return err().find("watching") != std::string::npos; });
  }
  bool wait_for_lines(size_t count) const {
    return eventually([this, count] { return lines_of(out()).size() >= count; });
  }
  // Sends `signal` and returns the exit status (-1 when it did not exit).
  int stop(int signal) {
    ::kill(pid_, signal);
    int wstatus = 0;
    const bool ended = eventually([&] { return ::waitpid(pid_, &wstatus, WNOHANG) == pid_; });
    if (!ended) return -1;
    pid_ = -1;
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }

 private:
  std::string out_path() const { return capture_.path() + "/out"; }
  std::string err_path() const { return capture_.path() + "/err"; }

  fixtures::ScratchDir capture_;
  pid_t pid_ = -1;
};

CliResult watch_once(const std::string& folder) { return run_cli({"watch", "--once", "--json", folder}); }

// The record's lines for `name`, each as "OUTCOME NAME CLIP" (the header and
// the stamps left out).
std::vector<std::string> record_lines(const std::string& out_folder, const std::string& name) {
  std::vector<std::string> found;
  for (const std::string& line : lines_of(slurp(out_folder + "/.korvane-watch"))) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    if (fields.size() >= 4 && fields[3] == name) {
      found.push_back(fields[0] + " " + fields[3] + " " + (fields.size() > 4 ? fields[4] : ""));
    }
  }
  return found;
}

TEST(Watch, TakesRecordingsClosedAfterWritingOrMovedIn) {
  fixtures::ScratchDir in, elsewhere;
  const fixtures::Bytes closed = recording(60), moved = recording(80);
  Background watch({"watch", "--json", in.path()});
  ASSERT_TRUE(watch.started());
  ASSERT_TRUE(watch.wait_until_watching()) << watch.err();

  in.write("closed.ts", closed);
  fs::rename(elsewhere.write("moved.ts", moved), in.path() + "/moved.ts");
  ASSERT_TRUE(watch.wait_for_lines(2)) << watch.out() << watch.err();
  EXPECT_EQ(watch.stop(SIGINT), 130);

  const auto reports = reports_by_input(watch.out());
  ASSERT_EQ(reports.size(), 2u) << watch.out();
  for (const auto& [name, bytes] : {std::pair{"closed.ts", &closed}, std::pair{"moved.ts", &moved}}) {
    ASSERT_TRUE(reports.contains(name)) << watch.out();
    const nlohmann::json& report = reports.at(name);
    EXPECT_EQ(report.at("outcome"), "written") << name;
    EXPECT_EQ(fs::path(report.at("output").get<std::string>()).parent_path(), fs::path(in.path())) << name;
    EXPECT_EQ(clip_named(report), clip_of(*bytes)) << name;
  }
  EXPECT_FALSE(has_temp_file(in.path()));
}

// A copy over a share that closes the file after every step would pass for
// complete at each close; with --settle only a file that stops changing is.
TEST(Watch, SettleWaitsUntilAGrowingFileStopsChanging) {
  fixtures::ScratchDir in, out;
  const fixtures::Bytes full = recording(400);
  Background watch({"watch", "--settle", "3", "--json", "--out", out.path(), in.path()});
  ASSERT_TRUE(watch.started());
  ASSERT_TRUE(watch.wait_until_watching()) << watch.err();

  // Already trimmable after the first step: packets 0 to 99 hold the start.
  const std::string path = in.path() + "/growing.ts";
  for (size_t from = 0, step = 100 * 188; from < full.size(); from += step) {
    std::ofstream file(path, std::ios::binary | std::ios::app);
    file.write(reinterpret_cast<const char*>(full.data() + from),
               static_cast<std::streamsize>(std::min(step, full.size() - from)));
    file.close();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  ASSERT_TRUE(watch.wait_for_lines(1)) << watch.err();
  EXPECT_EQ(watch.stop(SIGTERM), 143);

  const std::vector<std::string> lines = lines_of(watch.out());
  ASSERT_EQ(lines.size(), 1u) << watch.out();
  const nlohmann::json report = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(report.at("outcome"), "written");
  EXPECT_EQ(clip_named(report), clip_of(full));
}

// --once with --settle takes one settle time and handles what stayed quiet.
TEST(Watch, OnceWithSettleHandlesWhatStaysUnchanged) {
  fixtures::ScratchDir in;
  const fixtures::Bytes rec = recording();
  in.write("rec.ts", rec);
  const CliResult run = run_cli({"watch", "--once", "--settle", "0.5", "--json", in.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  const auto reports = reports_by_input(run.out);
  ASSERT_EQ(reports.size(), 1u) << run.out;
  EXPECT_EQ(clip_named(reports.at("rec.ts")), clip_of(rec));
}

// Each run starts afresh from the record in the output folder: nothing is
// repeated, failures included, and the clips written beside the recordings
// are never taken for recordings, even once their recording is gone. A
// recording replaced under its name gets a clip of its own beside the first.
TEST(Watch, RestartRepeatsNothingButTakesAReplacedRecording) {
  fixtures::ScratchDir in;
  const fixtures::Bytes first = recording(60), second = recording(90);
  in.write("rec.ts", first);
  in.write("flat.ts", recording(60, 480));
  in.write("junk.ts", fixtures::Bytes(5000, 0x20));

  const CliResult run1 = watch_once(in.path());
  EXPECT_EQ(run1.status, 1) << run1.err;  // a failure outweighs nothing to cut
  auto reports = reports_by_input(run1.out);
  ASSERT_EQ(reports.size(), 3u) << run1.out;
  EXPECT_EQ(reports["rec.ts"].at("outcome"), "written");
  EXPECT_EQ(reports["flat.ts"].at("outcome"), "nothing-to-cut");
  EXPECT_EQ(reports["junk.ts"].at("outcome"), "failed");
  const std::string clip = reports["rec.ts"].at("output").get<std::string>();
  EXPECT_EQ(fixtures::read_file(clip), clip_of(first));

  const CliResult run2 = watch_once(in.path());
  EXPECT_EQ(run2.status, 0) << run2.err;
  EXPECT_EQ(run2.out, "");

  // Same name, new recording: a new size and time.
  in.write("rec.ts", second);
  const CliResult run3 = watch_once(in.path());
  EXPECT_EQ(run3.status, 0) << run3.err;
  reports = reports_by_input(run3.out);
  ASSERT_EQ(reports.size(), 1u) << run3.out;
  const std::string second_clip = in.path() + "/rec(1440x1080 2ch) (2).ts";
  EXPECT_EQ(reports["rec.ts"].at("output"), second_clip);
  EXPECT_EQ(fixtures::read_file(second_clip), clip_of(second));
  EXPECT_EQ(fixtures::read_file(clip), clip_of(first));

  fs::remove(in.path() + "/rec.ts");
  const CliResult run4 = watch_once(in.path());
  EXPECT_EQ(run4.status, 0) << run4.err;
  EXPECT_EQ(run4.out, "");
  EXPECT_TRUE(fs::exists(clip));
  EXPECT_TRUE(fs::exists(second_clip));
}

// Only regular files named as recordings are taken; the rest is passed over
// without being opened (a FIFO would block an open for ever).
TEST(Watch, TakesOnlyRegularFilesNamedAsRecordings) {
  fixtures::ScratchDir in, out, elsewhere;
  const fixtures::Bytes rec = recording();
  const std::vector<std::string> taken = {"a.ts", "B.M2TS", "c.Mts"};
  for (const std::string& name : taken) in.write(name, rec);
  in.write("d.txt", rec);
  in.write("ts", rec);
  in.write(".korvane-0123456789abcdef.part", rec);
  fs::create_directory(in.path() + "/folder.ts");
  fs::create_symlink(elsewhere.write("target.ts", rec), in.path() + "/link.ts");
  ASSERT_EQ(::mkfifo((in.path() + "/pipe.ts").c_str(), 0644), 0);

  const CliResult run = run_cli({"watch", "--once", "--json", "--out", out.path(), in.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  const auto reports = reports_by_input(run.out);
  std::set<std::string> inputs;
  for (const auto& [name, report] : reports) {
    inputs.insert(name);
    EXPECT_EQ(report.at("outcome"), "written") << name;
  }
  EXPECT_EQ(inputs, std::set<std::string>(taken.begin(), taken.end())) << run.out;
  EXPECT_TRUE(fs::exists(out.path() + "/.korvane-watch"));
}

// -q and --pretty as write has them: -q leaves errors alone on standard
// error (and the JSON when asked for), --pretty indents the JSON object.
TEST(Watch, QuietAndPrettyOutput) {
  const fixtures::Bytes rec = recording();
  struct Case {
    std::vector<std::string> flags;
    bool quiet;     // standard error stays empty
    bool json;      // standard output holds the JSON object
    bool one_line;  // ... on one line
  };
  const std::vector<Case> cases = {
      {{"-q"}, true, false, false},
      {{"--quiet", "--json"}, true, true, true},
      {{"--pretty"}, false, true, false},
      {{"--pretty", "-q"}, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.flags));
    fixtures::ScratchDir in;
    in.write("rec.ts", rec);
    std::vector<std::string> args = {"watch", "--once"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    args.push_back(in.path());
    const CliResult run = run_cli(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fixtures::read_file(in.path() + "/rec(1440x1080 2ch).ts"), clip_of(rec));
    if (c.quiet) {
      EXPECT_EQ(run.err, "");
    }
    if (!c.json) {
      EXPECT_EQ(run.out, "");
      continue;
    }
    EXPECT_EQ(lines_of(run.out).size() == 1, c.one_line) << run.out;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report.at("outcome"), "written");
    EXPECT_EQ(clip_named(report), clip_of(rec));
  }
  // What fails is still said under -q, on standard error alone.
  fixtures::ScratchDir in;
  in.write("rec.ts", fixtures::Bytes(188 * 20, 0x47));
  const CliResult run = run_cli({"watch", "--once", "-q", in.path()});
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err, "");
}

TEST(Watch, UsageErrorsAreStatusTwo) {
  fixtures::ScratchDir in;
  const std::vector<std::vector<std::string>> cases = {
      {"watch"},
      {"watch", in.path() + "/missing"},
      {"watch", "--once", "--name", "sub/{stem}{ext}", in.path()},
      {"watch", "--once", "--settle", "0", in.path()},
      {"watch", "--once", "--out", in.path() + "/missing", in.path()},
  };
  for (const auto& args : cases) EXPECT_EQ(run_cli(args).status, 2) << ::testing::PrintToString(args);
}

// SIGTERM while a clip is half written. The hold point is the progress line:
// with standard error on a terminal the writer draws it after each chunk,
// and a terminal whose output is stopped (as by Ctrl-S) blocks that write.
// The test stops the terminal, lets a two-chunk recording arrive, waits for
// the temporary file to hold the first chunk (the writer is then held in its
// first progress line, before the stop check ahead of the second chunk),
// sends SIGTERM, waits until the signal has been taken, and only then lets
// the terminal run again.
TEST(Watch, TerminateMidClipLeavesNoTemporaryFileAndRecordsNothing) {
  fixtures::ScratchDir in, elsewhere, capture;
  // One chunk is 100000 packets; the copy from packet 30 needs two.
  constexpr uint64_t kChunkBytes = 100000 * 188;
  const fixtures::Bytes rec = recording(101100);
  const std::string staged = elsewhere.write("rec.ts", rec);

  int master = -1, terminal = -1;
  ASSERT_EQ(::openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
  const std::string out_path = capture.path() + "/out";
  const std::string cli = KORVANE_CLI;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(master);
    ::login_tty(terminal);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::execl(cli.c_str(), cli.c_str(), "watch", in.path().c_str(), nullptr);
    ::_exit(127);
  }
  // A failed check below must not leave the program held on its terminal.
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } reaper{pid};
  auto read_screen = [master](std::string& screen, int wait_ms) {
    pollfd fd{master, POLLIN, 0};
    char block[4096];
    if (::poll(&fd, 1, wait_ms) <= 0) return false;
    const ssize_t n = ::read(master, block, sizeof block);
    if (n <= 0) return false;
    screen.append(block, static_cast<size_t>(n));
    return true;
  };
  std::string screen;
  ASSERT_TRUE(eventually([&] {
    read_screen(screen, 10);
    return screen.find("watching") != std::string::npos;
  })) << screen;

  ASSERT_EQ(::tcflow(terminal, TCOOFF), 0);
  fs::rename(staged, in.path() + "/rec.ts");
  ASSERT_TRUE(eventually([&] {
    for (const auto& entry : fs::directory_iterator(in.path())) {
      const std::string name = entry.path().filename().string();
      std::error_code ec;
      if (name.starts_with(".korvane-") && fs::file_size(entry.path(), ec) >= kChunkBytes) return true;
    }
    return false;
  })) << "no temporary file with the first chunk";

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  // Pending until the program's signal thread takes it.
  const std::string status_path = "/proc/" + std::to_string(pid) + "/status";
  EXPECT_TRUE(eventually([&] {
    std::ifstream status(status_path);
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("ShdPnd:")) return (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGTERM - 1))) == 0;
    }
    return false;
  }));
  // The thread asks for the stop right after it takes the signal; this
  // pause only makes sure it has before the writer moves again.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(::tcflow(terminal, TCOON), 0);
  ::close(terminal);
  while (read_screen(screen, 60000)) {
  }
  ::close(master);
  int wstatus = 0;
  ASSERT_TRUE(eventually([&] { return ::waitpid(pid, &wstatus, WNOHANG) == pid; })) << screen;
  reaper.pid = -1;
  ASSERT_TRUE(WIFEXITED(wstatus)) << "ended by signal " << WTERMSIG(wstatus);
  EXPECT_EQ(WEXITSTATUS(wstatus), 143) << screen;
  EXPECT_EQ(names_in(in.path()), (std::set<std::string>{"rec.ts", ".korvane-watch"}))
      << "a clip or a temporary file was left";
  EXPECT_EQ(slurp(in.path() + "/.korvane-watch"), "korvane-watch 1\n") << "a record was left";

  // Not recorded as handled: the next run takes it whole.
  const CliResult again = watch_once(in.path());
  EXPECT_EQ(again.status, 0) << again.err;
  const auto reports = reports_by_input(again.out);
  ASSERT_EQ(reports.size(), 1u) << again.out;
  EXPECT_EQ(clip_named(reports.at("rec.ts")), clip_of(rec));
}

// One watcher per output folder: a second one, whichever folder it watches,
// would trim the same recordings again into the same place.
TEST(Watch, SecondWatcherOnTheSameOutputFolderIsRefused) {
  fixtures::ScratchDir in, other, out;
  Background first({"watch", "--json", "--out", out.path(), in.path()});
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(first.wait_until_watching()) << first.err();

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"watch", "--once", "--out", out.path(), in.path()},
        std::vector<std::string>{"watch", "--out", out.path(), other.path()}}) {
    const TimedResult second = run_timed(cli_program(), args, "", kHangGuard);
    EXPECT_FALSE(second.timed_out) << "the second watcher did not stop at once";
    EXPECT_EQ(second.run.status, 1);
    EXPECT_NE(second.run.err.find("another watcher"), std::string::npos) << second.run.err;
    EXPECT_NE(second.run.err.find(out.path()), std::string::npos) << second.run.err;
    EXPECT_EQ(second.run.out, "");
  }
  // The first carries on as before.
  const fixtures::Bytes rec = recording();
  in.write("rec.ts", rec);
  ASSERT_TRUE(first.wait_for_lines(1)) << first.err();
  EXPECT_EQ(clip_named(nlohmann::json::parse(first.out())), clip_of(rec));
  EXPECT_EQ(first.stop(SIGTERM), 143);

  // Once it has ended the folder is free again.
  const CliResult after = run_cli({"watch", "--once", "--out", out.path(), other.path()});
  EXPECT_EQ(after.status, 0) << after.err;
}

// A tmpfs of a few pages mounted on a scratch folder for the test's length.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& at) : at_(at) {
    if (::geteuid() != 0) {
      error_ = "not root";
    } else if (::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m") != 0) {
      error_ = std::strerror(errno);
    } else {
      mounted_ = true;
    }
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  // Fills the file system but for `room` bytes with the file `filler`.
  void fill_leaving(uint64_t room, const std::string& filler) const {
    struct statvfs fs {};
    ::statvfs(at_.c_str(), &fs);
    const uint64_t free_bytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    std::ofstream(filler, std::ios::binary) << std::string(free_bytes - room, 'x');
  }

 private:
  std::string at_;
  bool mounted_ = false;
  std::string error_;
};

// A disk that fills up is a passing trouble: the recording is recorded as
// waiting for another try, not as failed, so a restart takes it again; the
// running watcher tries again on its own after a short wait (shortened here
// with --retry-after and --retry-max) and writes the clip once there is room.
TEST(Watch, FullOutputFolderIsWrittenOnceThereIsRoomWithoutARestart) {
  fixtures::ScratchDir in, out;
  const SmallFileSystem disk(out.path());
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs (" << disk.error() << ")";
  const std::string filler = out.path() + "/filler";
  // Room for the record's lines, not for the clip of about 560 KB.
  disk.fill_leaving(32 * 1024, filler);
  const fixtures::Bytes rec = recording(3000);
  in.write("rec.ts", rec);

  // Each start tries it again.
  for (int start = 0; start < 2; ++start) {
    const CliResult full = run_cli({"watch", "--once", "--json", "--out", out.path(), in.path()});
    EXPECT_EQ(full.status, 1) << full.err;
    const nlohmann::json report = nlohmann::json::parse(full.out);
    EXPECT_EQ(report.at("outcome"), "failed");
    EXPECT_NE(report.at("message").get<std::string>().find(std::strerror(ENOSPC)), std::string::npos) << report;
    EXPECT_EQ(record_lines(out.path(), "rec.ts"), std::vector<std::string>{"retry rec.ts "});
    EXPECT_FALSE(has_temp_file(out.path()));
  }

  Background watch({"watch", "--json", "--out", out.path(), "--retry-after", "0.2", "--retry-max", "1", in.path()});
  ASSERT_TRUE(watch.started());
  // Failed at the start, and at least once more on its own.
  ASSERT_TRUE(eventually([&] {
    const std::string err = watch.err();
    const size_t first = err.find("trying again");
    return first != std::string::npos && err.find("trying again", first + 1) != std::string::npos;
  })) << watch.err();
  EXPECT_EQ(record_lines(out.path(), "rec.ts"), std::vector<std::string>{"retry rec.ts "}) << "one line a version";

  fs::remove(filler);
  ASSERT_TRUE(eventually([&] { return watch.out().find("\"written\"") != std::string::npos; }))
      << watch.out() << watch.err();
  EXPECT_EQ(watch.stop(SIGTERM), 143);
  std::map<std::string, nlohmann::json> written;
  for (const std::string& line : lines_of(watch.out())) {
    const nlohmann::json report = nlohmann::json::parse(line);
    if (report.at("outcome") == "written") written[report.at("input").get<std::string>()] = report;
  }
  ASSERT_EQ(written.size(), 1u) << watch.out();
  EXPECT_EQ(clip_named(written.begin()->second), clip_of(rec));
  EXPECT_EQ(record_lines(out.path(), "rec.ts"),
            (std::vector<std::string>{"retry rec.ts ", "naming rec.ts rec(1440x1080 2ch).ts",
                                      "written rec.ts rec(1440x1080 2ch).ts"}));
  EXPECT_FALSE(has_temp_file(out.path()));

  // Handled for good now.
  const CliResult again = run_cli({"watch", "--once", "--json", "--out", out.path(), in.path()});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "");
}

// An output folder the watcher may not write into for a while (as an
// administrator mends its permissions) is a passing trouble too.
TEST(Watch, OutputFolderNotWritableYetIsWrittenOnceItIs) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "folder permissions do not stop root; the ctest entry unprivileged.* runs this case";
  }
  fixtures::ScratchDir in, out;
  Background watch({"watch", "--json", "--out", out.path(), "--retry-after", "0.2", "--retry-max", "1", in.path()});
  ASSERT_TRUE(watch.started());
  ASSERT_TRUE(watch.wait_until_watching()) << watch.err();
  fs::permissions(out.path(), fs::perms::owner_read | fs::perms::owner_exec);
  const fixtures::Bytes rec = recording();
  in.write("rec.ts", rec);
  ASSERT_TRUE(eventually([&] {
    const std::string err = watch.err();
    const size_t first = err.find("trying again");
    return first != std::string::npos && err.find("trying again", first + 1) != std::string::npos;
  })) << watch.err();
  EXPECT_NE(watch.out().find(std::strerror(EACCES)), std::string::npos) << watch.out();
  EXPECT_EQ(record_lines(out.path(), "rec.ts"), std::vector<std::string>{"retry rec.ts "});

  fs::permissions(out.path(), fs::perms::owner_all);
  ASSERT_TRUE(eventually([&] { return watch.out().find("\"written\"") != std::string::npos; }))
      << watch.out() << watch.err();
  EXPECT_EQ(watch.stop(SIGTERM), 143);
  EXPECT_EQ(fixtures::read_file(out.path() + "/rec(1440x1080 2ch).ts"), clip_of(rec));
  EXPECT_FALSE(has_temp_file(out.path()));
}

// ---- Kills at the worst moment, made with strace: the program is held at a
// system call for a minute, long enough for the test to kill it there.

// "" when strace can trace a program here, else why not.
std::string strace_missing() {
  const CliResult run = run_program("sh", {"-c", "strace -f -qq -o /dev/null true 2>&1"});
  return run.status == 0 ? "" : "strace cannot trace here: " + run.out;
}

// korvane-cli under strace, held for a minute at the first `call` it makes:
// `when` is delay_enter (before the call) or delay_exit (once it is done).
std::vector<std::string> held_at(const std::string& call, const std::string& when,
                                 const std::vector<std::string>& args) {
  std::vector<std::string> traced = {"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call,
                                     "-e", "inject=" + call + ":" + when + "=60s:when=1", cli_program()};
  traced.insert(traced.end(), args.begin(), args.end());
  return traced;
}

// The process strace started (its child), found by its parent's id; -1 if none.
pid_t traced_child(pid_t tracer) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // pid (comm) state ppid ...: the command may hold spaces, its ')' ends it.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    std::string state;
    pid_t parent = 0;
    if (rest >> state >> parent && parent == tracer) return static_cast<pid_t>(std::stol(name));
  }
  return -1;
}

// True once every thread of `pid` has ended (a zombie not yet reaped counts).
bool ended(pid_t pid) {
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    std::string state;
    if (rest >> state && state != "Z" && state != "X") return false;
  }
  return true;
}

std::vector<std::string> temp_files(const std::string& folder) {
  std::vector<std::string> found;
  for (const std::string& name : names_in(folder)) {
    if (name.starts_with(".korvane-") && name.ends_with(".part")) found.push_back(name);
  }
  return found;
}

// The record's line of a written clip reaches the device before the line
// that reports it: after a power cut a clip reported done is recorded too.
TEST(Watch, RecordLineIsFlushedBeforeTheClipIsReported) {
  if (const std::string why = strace_missing(); !why.empty()) GTEST_SKIP() << why;
  fixtures::ScratchDir in, capture;
  in.write("rec.ts", recording());
  const std::string log = capture.path() + "/calls";
  // The sanitizers' leak check cannot run under a tracer.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
  const CliResult run =
      run_program("env", {"ASAN_OPTIONS=" + options, "strace", "-f", "-qq", "-s", "16", "-o", log, "-e",
                          "trace=write,fdatasync", cli_program(), "watch", "--once", in.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.out, in.path() + "/rec(1440x1080 2ch).ts\n");
  // Lines as "PID write(FD, \"TEXT\"..., N) = N" and "PID fdatasync(FD)   = 0".
  std::string record_fd;
  bool flushed = false, reported = false;
  for (const std::string& line : lines_of(slurp(log))) {
    if (const size_t at = line.find("write("); at != std::string::npos) {
      const std::string fd = line.substr(at + 6, line.find(',', at) - at - 6);
      if (line.find("\"written\\t") != std::string::npos) record_fd = fd;
      if (fd == "1") {
        reported = true;
        break;
      }
    } else if (!record_fd.empty() && line.find("fdatasync(" + record_fd + ")") != std::string::npos &&
               line.ends_with("= 0")) {
      flushed = true;
    }
  }
  EXPECT_TRUE(reported) << slurp(log);
  EXPECT_FALSE(record_fd.empty()) << "no written line before the report\n" << slurp(log);
  EXPECT_TRUE(flushed) << "the written line was not flushed before the report\n" << slurp(log);
}

// A writer killed with its clip complete but not yet named leaves its
// temporary file; the next watcher of that output folder removes it.
TEST(Watch, StartRemovesTheTemporaryFileOfAKilledWriter) {
  if (const std::string why = strace_missing(); !why.empty()) GTEST_SKIP() << why;
  fixtures::ScratchDir in, out, elsewhere;
  const fixtures::Bytes rec = recording(3000);
  const std::string input = elsewhere.write("rec.ts", rec);
  Background writer("strace", held_at("fdatasync", "delay_enter", {"write", "--out", out.path(), input}));
  ASSERT_TRUE(writer.started());
  const uint64_t clip_size = clip_of(rec).size();
  ASSERT_TRUE(eventually([&] {
    const std::vector<std::string> temps = temp_files(out.path());
    std::error_code ec;
    return temps.size() == 1 && fs::file_size(out.path() + "/" + temps[0], ec) == clip_size;
  })) << writer.err();
  const pid_t killed = traced_child(writer.pid());
  ASSERT_GT(killed, 0);
  ASSERT_EQ(::kill(killed, SIGKILL), 0);
  // A tracee held by strace dies only once strace lets it go.
  writer.stop(SIGKILL);
  ASSERT_TRUE(eventually([&] { return ended(killed); }));
  const std::vector<std::string> left = temp_files(out.path());
  ASSERT_EQ(left.size(), 1u) << "the kill left no temporary file to remove";

  const CliResult run = run_cli({"watch", "--once", "--json", "--out", out.path(), in.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("removed " + out.path() + "/" + left[0]), std::string::npos) << run.err;
  EXPECT_EQ(names_in(out.path()), std::set<std::string>{".korvane-watch"});
}

// A writer that dies while the watcher keeps going: its temporary file goes
// at the watcher's next look at the watched folder, once, while the file a
// live writer holds (its lock) stays.
TEST(Watch, RunningWatcherRemovesTemporaryFilesLeftMeanwhile) {
  const std::vector<std::vector<std::string>> ways = {{}, {"--settle", "0.2"}};
  for (const std::vector<std::string>& way : ways) {
    SCOPED_TRACE(::testing::PrintToString(way));
    fixtures::ScratchDir in, out;
    std::vector<std::string> args = {"watch", "--json", "--out", out.path()};
    args.insert(args.end(), way.begin(), way.end());
    args.push_back(in.path());
    Background watch(args);
    ASSERT_TRUE(watch.started());
    ASSERT_TRUE(watch.wait_until_watching()) << watch.err();
    const std::string abandoned = out.write(".korvane-0123456789abcdef.part", recording());
    const std::string held = out.write(".korvane-fedcba9876543210.part", recording());
    const int held_fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held_fd, 0);
    ASSERT_EQ(::flock(held_fd, LOCK_EX | LOCK_NB), 0);
    in.write("rec.ts", recording());
    ASSERT_TRUE(watch.wait_for_lines(1)) << watch.err();
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(held));
    in.write("later.ts", recording(70));
    ASSERT_TRUE(watch.wait_for_lines(2)) << watch.err();
    ::close(held_fd);
    EXPECT_EQ(watch.stop(SIGTERM), 128 + SIGTERM);
    const std::string err = watch.err();
    const std::string said = "removed " + abandoned;
    EXPECT_NE(err.find(said), std::string::npos) << err;
    EXPECT_EQ(err.find(said), err.rfind(said)) << err;
    EXPECT_EQ(err.find(held), std::string::npos) << err;
  }
}

// A watcher killed once its clip has its name but before the record says
// so: the next start knows the clip for its own, neither taking it for a
// recording nor trimming the recording again.
TEST(Watch, KillBetweenTheClipsNameAndItsRecordRepeatsNothing) {
  if (const std::string why = strace_missing(); !why.empty()) GTEST_SKIP() << why;
  fixtures::ScratchDir in;
  const fixtures::Bytes rec = recording();
  const std::string clip = in.path() + "/rec(1440x1080 2ch).ts";
  {
    Background watch("strace", held_at("renameat2", "delay_exit", {"watch", "--json", in.path()}));
    ASSERT_TRUE(watch.started());
    ASSERT_TRUE(watch.wait_until_watching()) << watch.err();
    in.write("rec.ts", rec);
    ASSERT_TRUE(eventually([&] { return fs::exists(clip); })) << watch.err();
    const pid_t killed = traced_child(watch.pid());
    ASSERT_GT(killed, 0);
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    watch.stop(SIGKILL);
    ASSERT_TRUE(eventually([&] { return ended(killed); }));
    EXPECT_EQ(watch.out(), "") << "the watcher was not held between the name and the record";
  }
  EXPECT_EQ(record_lines(in.path(), "rec.ts"), std::vector<std::string>{"naming rec.ts rec(1440x1080 2ch).ts"});

  for (int start = 0; start < 2; ++start) {
    const CliResult run = watch_once(in.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "") << "start " << start;
  }
  EXPECT_EQ(record_lines(in.path(), "rec.ts"), std::vector<std::string>{"written rec.ts rec(1440x1080 2ch).ts"});
  EXPECT_EQ(names_in(in.path()), (std::set<std::string>{"rec.ts", "rec(1440x1080 2ch).ts", ".korvane-watch"}));
  EXPECT_EQ(fixtures::read_file(clip), clip_of(rec));
}

}  // namespace
}  // namespace korvane::cli_testing
