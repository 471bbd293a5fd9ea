// CutFrames1: the last picture before the cut and the first one at or after
// it, side by side under their captions, or a short text where there are no
// pictures to show. A clip with an end (the broadcast's schedule) shows four
// smaller pictures: either side of its start, then either side of its end.
// The pictures fill the view as it grows; a click on one opens it larger.
#pragma once

#include <QSize>
#include <QWidget>
#include <optional>

#include "ui/cut_thumbnails.h"

class QDialog;
class QLabel;

namespace korvane::ui {

class CutFramesView : public QWidget {
  Q_OBJECT

 public:
  // At its smallest (and as it opens), each picture is fitted into this box;
  // the view is two boxes wide with a gap, and a caption line tall under them.
  static constexpr QSize kPictureBox{112, 63};
  static constexpr QSize kViewSize{2 * 112 + 6, 63 + 16};
  // Each of the four pictures of a clip with an end: two pairs in the same width.
  static constexpr QSize kSmallBox{55, 41};
  // The pictures are decoded this large, for a view grown with the window
  // and for the larger picture a click opens.
  static constexpr QSize kDecodeBox{640, 360};
  static constexpr QSize kDecodeSmallBox{480, 270};

  explicit CutFramesView(QWidget* parent = nullptr);

  // Nothing at all: before the first analysis, after a failed or stopped one.
  void clear();
  // While the pictures of a newly chosen cut are decoded.
  void showWaiting();
  void showThumbnails(const CutThumbnails& thumbnails);
  // The larger picture of `picture` (Before, After, EndBefore or EndAfter), as
  // a click opens it; false when that side has no picture.
  bool openLarger(QLabel* picture);
  // The window of the larger picture, while it is open.
  QDialog* largerPicture() const { return larger_; }

  QSize sizeHint() const override { return kViewSize; }
  QSize minimumSizeHint() const override { return kViewSize; }
  bool hasHeightForWidth() const override { return true; }
  // The height that keeps the pictures' 16:9 at `width`.
  int heightForWidth(int width) const override;

  QLabel* Before;         // the picture before the cut, or a word where it has none
  QLabel* After;          // the picture at the cut
  QLabel* BeforeCaption;  // カット前
  QLabel* AfterCaption;   // カット後
  QLabel* Message;        // in place of both when neither could be shown
  QLabel* EndBefore;      // the last picture written, when the clip has an end
  QLabel* EndAfter;       // the first picture left out
  QLabel* EndBeforeCaption;  // 終了前
  QLabel* EndAfterCaption;   // 終了後

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void retranslate();
  void showText(const QString& text, const QString& detail);
  // One pair of large boxes, or four small ones, in the view's size.
  void arrange(bool with_end);
  // Each picture scaled into its box from the decoded image.
  void fitPictures();
  const QImage* imageOf(const QLabel* picture) const;

  std::optional<CutThumbnails> shown_;  // what the view shows, to show again in another language or size
  bool waiting_ = false;
  QDialog* larger_ = nullptr;
};

}  // namespace korvane::ui
