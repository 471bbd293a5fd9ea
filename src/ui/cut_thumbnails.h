// The two pictures either side of a cut, made small for the window. Decoding
// takes from tens of milliseconds to seconds, so it runs on a command's or a
// preview's own thread, never on the window's; QImage may be made there.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <stop_token>

#include "analysis/analyse.h"
#include "analysis/clip_plan.h"
#include "preview/cut_frames.h"

namespace korvane::ui {

struct CutThumbnails {
  QImage before;      // the last picture before the cut, fitted into the box; null when there is none
  QImage after;       // the first picture at or after it
  QSize before_size;  // the decoded pictures' own sizes
  QSize after_size;
  bool cut_at_start = false;  // startpos 0: nothing lies before the cut
  bool stopped = false;       // a stop request ended the decoding; show nothing
  QString problem;            // the preview's sentence when a side could not be decoded
};

// The video stream the preview decodes: the one of the video record at
// startpos, else the analysis's clock stream, else 0 (the first one).
uint16_t preview_pid(const Analysis& analysis, uint64_t startpos);

// Fits both pictures into `box`, keeping their proportions.
CutThumbnails thumbnails_of(const preview::CutFrames& frames, uint64_t startpos, QSize box);

// Decodes the pictures at `plan`'s cut in `plan.path` and fits them into `box`.
CutThumbnails decode_cut_thumbnails(const Analysis& analysis, const ClipPlan& plan, QSize box, std::stop_token stop);

}  // namespace korvane::ui
