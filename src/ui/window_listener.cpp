/*
 * Gathers progress reports into one pending update under a mutex and wakes the reader once per
 * batch. Stages pile up until take, while gauge, status and streams keep only their latest value.
 * take empties the batch and clears dirty_, so the next report wakes again.
 */
#include "ui/window_listener.h"

#include "texts/progress_text.h"
#include "ui/languages.h"

#include <utility>

namespace korvane::ui {

void WindowListener::update(const std::function<void(ProgressUpdate&)>& change) {
  bool was_dirty = false;
  {
    const std::lock_guard lock(mutex_);
    change(pending_);
    was_dirty = dirty_;
    dirty_ = true;
  }
  // Outside the lock, so that a wake_ calling take directly would not deadlock on mutex_.
  if (!was_dirty) wake_();
}

void WindowListener::stage(std::string_view line) {
  update([line](ProgressUpdate& u) { u.stages.emplace_back(line); });
}

void WindowListener::gauge(int percent) {
  update([percent](ProgressUpdate& u) { u.gauge = percent; });
}

void WindowListener::copied(const CopyProgress* progress) {
  std::string text = progress ? progress_text(*progress, window_text) : std::string();
  update([&text](ProgressUpdate& u) { u.status = std::move(text); });
}

void WindowListener::streams(const std::vector<StreamRow>& rows) {
  update([&rows](ProgressUpdate& u) { u.streams = rows; });
}

ProgressUpdate WindowListener::take() {
  const std::lock_guard lock(mutex_);
  dirty_ = false;
  return std::exchange(pending_, ProgressUpdate{});
}

}  // namespace korvane::ui
