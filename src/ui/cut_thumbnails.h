// The two pictures either side of a cut (and of the clip's end, when it has
// one), made small for the window. Decoding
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
  // The clip's end, when it has one: the last picture written and the first
  // one left out.
  bool has_end = false;
  QImage end_before;
  QImage end_after;
  QSize end_before_size;
  QSize end_after_size;
  bool stopped = false;       // a stop request ended the decoding; show nothing
  QString problem;            // the preview's sentence when a side could not be decoded
};

// The video stream the preview decodes: the one of the video record at
// startpos, else the analysis's clock stream, else 0 (the first one).
uint16_t preview_pid(const Analysis& analysis, uint64_t startpos);

// Fits both pictures into `box`, keeping their proportions.
CutThumbnails thumbnails_of(const preview::CutFrames& frames, uint64_t startpos, QSize box);

// The same for the pictures at the clip's end (sets the end_* fields).
void add_end_thumbnails(CutThumbnails& thumbnails, const preview::CutFrames& frames, QSize box);

// Decodes the pictures at `plan`'s cut in `plan.path` and fits them into
// `box`; with an end, the pictures either side of it too, and all four into
// `box_with_end`.
CutThumbnails decode_cut_thumbnails(const Analysis& analysis, const ClipPlan& plan, QSize box, QSize box_with_end,
                                    std::stop_token stop);

}  // namespace korvane::ui
