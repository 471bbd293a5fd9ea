// `korvane-cli write`: the analysis and then the writer on its plan, for each
// recording in turn, as the two window commands would run them.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analyse.h"
#include "cli/commands.h"
#include "ts/trace.h"
#include "writer/write_clip.h"

namespace korvane::cli {
namespace {

struct WriteArgs {
  uint32_t scan_units = kDefaultScanUnits;
  std::string out_folder;  // empty: each input's own folder
  bool with_pat_pmt = false;
  bool trace = false;
  std::vector<std::string> files;
};

// The folder a dropped file sets as the output folder: the input's own.
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Interrupt and terminate are held back while a recording is handled, so
// that a stop ends the write cleanly (no temporary file left) instead of
// killing it; the held signal takes its ordinary effect afterwards.
class HeldSignals {
 public:
  HeldSignals() {
    sigemptyset(&held_);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      // A signal the caller ignores (nohup, a background job) stops nothing.
      struct sigaction current {};
      if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
      sigaddset(&held_, signal);
    }
    sigprocmask(SIG_BLOCK, &held_, &previous_);
  }
  ~HeldSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  bool arrived() const {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      if (sigismember(&held_, signal) == 1 && sigismember(&pending, signal) == 1) return true;
    }
    return false;
  }

 private:
  sigset_t held_{};
  sigset_t previous_{};
};

// The window's views on a terminal: message boxes become lines on standard
// error, the gauge and the status panel a progress line while the clip is
// written, and the last segment row is kept for the clip's name.
class TerminalReporter : public Reporter {
 public:
  TerminalReporter(std::string file, const HeldSignals& signals)
      : file_(std::move(file)), signals_(signals), bar_(::isatty(STDERR_FILENO) == 1) {}
  ~TerminalReporter() override { clear_bar(); }

  void segment_row(std::string_view caption) override { last_segment_ = caption; }
  const std::string& last_segment() const { return last_segment_; }

  void message(std::string_view text) override { say(text); }
  void notice(std::string_view text) override { say(text); }

  void gauge(int percent) override { percent_ = percent; }
  // The writer sets the status once per chunk, after the gauge; the analysis
  // only ever clears it.
  void status(std::string_view text) override {
    if (!bar_) return;
    if (text.empty()) {
      clear_bar();
      return;
    }
    constexpr int kWidth = 30;
    const int filled = std::clamp(percent_, 0, 100) * kWidth / 100;
    std::fprintf(stderr, "\r[%s%s] %3d%% %.*s\x1b[K", std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(kWidth - filled), ' ').c_str(), percent_,
                 static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    drawn_ = true;
  }

  // Asked once per packet by the scan: the pending-signal check, a system
  // call, runs at most every 50 ms.
  bool stop_requested() override {
    if (stopped_) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_check_ < std::chrono::milliseconds(50)) return false;
    last_check_ = now;
    stopped_ = signals_.arrived();
    return stopped_;
  }

 private:
  // One line per box, named by its recording; a text's own line breaks
  // become spaces.
  void say(std::string_view text) {
    clear_bar();
    std::string line(text);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::fprintf(stderr, "%s: %s\n", file_.c_str(), line.c_str());
    std::fflush(stderr);
  }
  void clear_bar() {
    if (!drawn_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
  }

  std::string file_;
  const HeldSignals& signals_;
  const bool bar_;
  bool drawn_ = false;
  int percent_ = 0;
  std::string last_segment_;
  bool stopped_ = false;
  std::chrono::steady_clock::time_point last_check_{};
};

int write_one(const std::string& file, const WriteArgs& args, const HeldSignals& signals) {
  TerminalReporter ui(file, signals);
  ClipPlan plan;
  plan.path = file;
  const AnalyseResult analysed = analyse_clip(plan, args.scan_units, ui);
  // The window shows nothing for a file it cannot open; a terminal says so.
  if (analysed.open_failed) std::fprintf(stderr, "korvane-cli: cannot open %s\n", file.c_str());
  if (analysed.result != 0) return analysed.no_video ? kExitNoVideo : kExitFailed;
  if (signals.arrived()) return kExitFailed;

  WriteOptions options;
  options.out_folder = args.out_folder.empty() ? folder_of(file) : args.out_folder;
  options.segment_caption = ui.last_segment();
  options.no_head = !args.with_pat_pmt;
  std::string out_path;
  if (write_clip(plan, options, ui, &out_path) != 0) return kExitFailed;
  std::printf("%s\n", out_path.c_str());
  std::fflush(stdout);
  return kExitOk;
}

int run_write(const WriteArgs& args) {
  // Standard output carries the clips' paths alone; trace lines go to
  // standard error when asked for.
  set_trace_sink(args.trace ? stderr : nullptr);
  HeldSignals signals;
  int worst = kExitOk;
  for (const std::string& file : args.files) {
    worst = std::max(worst, write_one(file, args, signals));
    if (signals.arrived()) break;
  }
  return worst;
}

}  // namespace

void add_write_command(CLI::App& app, int& status) {
  auto args = std::make_shared<WriteArgs>();
  CLI::App* write = app.add_subcommand("write", "Analyse each recording and write its trimmed clip");
  write->add_option("--scan-units", args->scan_units, "Scan length in units of 1024 packets")
      ->check(CLI::Range(0u, kMaxScanUnits))
      ->capture_default_str();
  write->add_option("--out", args->out_folder, "Output folder (default: each recording's own folder)")
      ->check(CLI::ExistingDirectory);
  write->add_flag("--with-pat-pmt", args->with_pat_pmt, "Put the PAT and the chosen PMT packet ahead of the clip");
  write->add_flag("--trace", args->trace, "Write diagnostic trace lines to standard error");
  write->add_option("FILE", args->files, "Recordings (.ts)")->required();
  write->callback([args, &status] { status = run_write(*args); });
}

}  // namespace korvane::cli
