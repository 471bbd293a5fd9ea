/*
 * Turns a clip plan into small images for the window. decode_cut_thumbnails() picks the stream and
 * the box, has the start decoded and then, if there is an end and no stop request, the end, and
 * passes each result through the fitting functions. A side without a usable picture becomes a null
 * image with an invalid size, and a failure is reported as text in `problem`.
 */
#include "ui/cut_thumbnails.h"

#include <exception>

namespace korvane::ui {

namespace {

QImage fitted(const preview::Picture& picture, QSize box) {
  // Checked first because QImage takes the size on trust and is not told how many bytes there are.
  // The rows are packed, hence the explicit width * 3: by default QImage expects each row to start
  // on a 4-byte boundary.
  if (!preview::well_formed(picture)) return {};
  // The view borrows the bytes; scaled() makes the copy that outlives them.
  const QImage view(picture.rgb.data(), picture.width, picture.height, picture.width * 3, QImage::Format_RGB888);
  return view.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QSize size_of(const preview::Picture& picture) {
  return preview::well_formed(picture) ? QSize(picture.width, picture.height) : QSize();
}

}  // namespace

// Only a record at exactly startpos counts, and the first such one wins; a position between two
// records gets time_pid.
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
  // The message is kept beside whatever was decoded: one side may have a picture although the
  // other failed.
  if (!frames.ok) thumbnails.problem = QString::fromStdString(frames.message);
  return thumbnails;
}

void add_end_thumbnails(CutThumbnails& thumbnails, const preview::CutFrames& frames, QSize box) {
  thumbnails.has_end = true;
  thumbnails.end_before = fitted(frames.before, box);
  thumbnails.end_after = fitted(frames.after, box);
  thumbnails.end_before_size = size_of(frames.before);
  thumbnails.end_after_size = size_of(frames.after);
  // A problem at the start takes precedence; the end's message is used only when there is none
  // yet.
  if (!frames.ok && thumbnails.problem.isEmpty()) thumbnails.problem = QString::fromStdString(frames.message);
}

CutThumbnails decode_cut_thumbnails(const Analysis& analysis, const ClipPlan& plan, QSize box, QSize box_with_end,
                                    std::stop_token stop) {
  CutThumbnails thumbnails;
  // Chosen before decoding, since the start's pictures must already be small when two pairs will
  // share the width.
  const QSize fit = plan.endpos ? box_with_end : box;
  // The end lies past the scan, where no video record names the stream: it
  // is the one the start is decoded from.
  const uint16_t pid = preview_pid(analysis, plan.startpos);
  try {
    // Stored before the end is decoded, so that an exception there leaves the start's pictures in
    // place.
    thumbnails = thumbnails_of(preview::frames_at_cut(plan.path, plan.startpos, pid, stop), plan.startpos, fit);
    if (plan.endpos && !stop.stop_requested()) {
      add_end_thumbnails(thumbnails, preview::frames_at_cut(plan.path, *plan.endpos, pid, stop), fit);
    }
  } catch (const std::exception& e) {
    thumbnails.problem = QString::fromStdString(e.what());
  }
  // Read after the try block, so a stop request counts however the decoding finished, by exception
  // too.
  thumbnails.stopped = stop.stop_requested();
  return thumbnails;
}

}  // namespace korvane::ui
