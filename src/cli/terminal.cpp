/*
 * Holds what the engine reports during a run and shows it as a single, redrawn line on standard
 * error. Stage lines and the percentage are stored as they arrive; drawing waits for copied(),
 * which joins the last percentage with the copy's status text. One mutex guards both the stored
 * state and the drawing.
 */
#include "cli/terminal.h"

#include <unistd.h>

#include <algorithm>

#include "texts/english_catalogue.h"
#include "texts/progress_text.h"

namespace korvane::cli {

std::string one_line(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  std::string line(text);
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return line;
}

TerminalListener::TerminalListener(bool bar) : bar_(bar && ::isatty(STDERR_FILENO) == 1) {}

TerminalListener::~TerminalListener() { clear_bar(); }

void TerminalListener::stage(std::string_view line) {
  const std::lock_guard lock(mutex_);
  stages_.emplace_back(line);
}

void TerminalListener::gauge(int percent) {
  const std::lock_guard lock(mutex_);
  percent_ = percent;
}

// The writer reports once per chunk, after the gauge; no progress ends the line.
void TerminalListener::copied(const CopyProgress* progress) {
  if (!bar_) return;
  if (progress == nullptr) {
    // Called before mutex_ is taken here: clear_bar locks it itself, and one thread can't lock a
    // std::mutex twice.
    clear_bar();
    return;
  }
  const std::string text = progress_text(*progress, terminal_lookup());
  const std::lock_guard lock(mutex_);
  constexpr int kWidth = 30;
  const int shown = std::clamp(percent_, 0, 100);
  // Rounds down: 50% fills 15 of the 30 cells, 99% fills 29.
  const int filled = shown * kWidth / 100;
  // The carriage return goes back to the line's start, and the closing escape erases what a longer
  // earlier line left behind.
  std::fprintf(stderr, "\r[%s%s] %3d%% %.*s\x1b[K", std::string(static_cast<size_t>(filled), '#').c_str(),
               std::string(static_cast<size_t>(kWidth - filled), ' ').c_str(), shown, static_cast<int>(text.size()),
               text.data());
  std::fflush(stderr);
  drawn_ = true;
}

void TerminalListener::clear_bar() {
  const std::lock_guard lock(mutex_);
  if (!drawn_) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

std::vector<std::string> TerminalListener::stages() const {
  const std::lock_guard lock(mutex_);
  return stages_;
}

}  // namespace korvane::cli
