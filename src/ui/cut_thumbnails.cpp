#include "ui/cut_thumbnails.h"

#include <exception>

namespace korvane::ui {

namespace {

QImage fitted(const preview::Picture& picture, QSize box) {
  if (!preview::well_formed(picture)) return {};
  // The view borrows the bytes; scaled() makes the copy that outlives them.
  const QImage view(picture.rgb.data(), picture.width, picture.height, picture.width * 3, QImage::Format_RGB888);
  return view.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QSize size_of(const preview::Picture& picture) {
  return preview::well_formed(picture) ? QSize(picture.width, picture.height) : QSize();
}

}  // namespace

uint16_t preview_pid(const Analysis& analysis, uint64_t startpos) {
  for (const VideoRecord& video : analysis.videos) {
    if (video.pos == startpos) return static_cast<uint16_t>(video.pid);
  }
  return static_cast<uint16_t>(analysis.time_pid);
}

CutThumbnails thumbnails_of(const preview::CutFrames& frames, uint64_t startpos, QSize box) {
  CutThumbnails thumbnails;
  thumbnails.before = fitted(frames.before, box);
  thumbnails.after = fitted(frames.after, box);
  thumbnails.before_size = size_of(frames.before);
  thumbnails.after_size = size_of(frames.after);
  thumbnails.cut_at_start = startpos == 0;
  if (!frames.ok) thumbnails.problem = QString::fromStdString(frames.message);
  return thumbnails;
}

CutThumbnails decode_cut_thumbnails(const Analysis& analysis, const ClipPlan& plan, QSize box, std::stop_token stop) {
  CutThumbnails thumbnails;
  try {
    const preview::CutFrames frames =
        preview::frames_at_cut(plan.path, plan.startpos, preview_pid(analysis, plan.startpos), stop);
    thumbnails = thumbnails_of(frames, plan.startpos, box);
  } catch (const std::exception& e) {
    thumbnails.problem = QString::fromStdString(e.what());
  }
  thumbnails.stopped = stop.stop_requested();
  return thumbnails;
}

}  // namespace korvane::ui
