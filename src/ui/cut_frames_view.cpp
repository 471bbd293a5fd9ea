/*
 * Shows the pictures either side of a cut, and of the clip's end when it has one, scaled to the
 * widget's present size. showText and showThumbnails start from clear(), so one state replaces the
 * other whole. shown_ keeps the decoded images: arrange sets the boxes from the widget's size,
 * then fitPictures scales the images into them, with imageOf mapping a label to its image. A
 * resize or a change of language works from shown_ again without decoding, and a click opens the
 * stored image in a dialog.
 */
#include "ui/cut_frames_view.h"

#include <QDialog>
#include <QEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <QLabel>
#include <QPixmap>

namespace korvane::ui {

namespace {

QLabel* make_picture(QWidget* parent, const char* name, int left) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setGeometry(left, 0, CutFramesView::kPictureBox.width(), CutFramesView::kPictureBox.height());
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);  // a word in place of a picture may be wider than a small box
  // A dark surround, as a screen has, so that a picture narrower than its
  // box does not float on the panel's grey.
  label->setStyleSheet("QLabel { background: #202020; color: #d0d0d0; border: 1px solid #808080; }");
  return label;
}

QLabel* make_caption(QWidget* parent, const char* name, int left, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(left, CutFramesView::kPictureBox.height() + 1, CutFramesView::kPictureBox.width(), 15);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

QString size_text(QSize size) { return QString("%1x%2").arg(size.width()).arg(size.height()); }

// One side: its picture, or a word saying why there is none.
// The picture itself is set by fitPictures.
void show_side(QLabel* label, const QImage& image, QSize size, const QString& tip, const QString& missing) {
  // A QLabel holds either a pixmap or a text, and setting one drops the other. The word therefore
  // has to come after the empty pixmap, or the label would stay blank.
  if (image.isNull()) {
    label->setPixmap(QPixmap());
    label->setText(missing);
    label->setToolTip(QString());
  } else {
    label->setToolTip(tip + " (" + size_text(size) + ")");
  }
  label->show();
}

}  // namespace

CutFramesView::CutFramesView(QWidget* parent) : QWidget(parent) {
  // The widget is not visible yet, so Qt holds the resize event back until it is about to be
  // shown. resizeEvent uses the labels, whose pointers are not set at this point.
  resize(kViewSize);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  const int second = kViewSize.width() - kPictureBox.width();
  Before = make_picture(this, "Before", 0);
  After = make_picture(this, "After", second);
  BeforeCaption = make_caption(this, "BeforeCaption", 0, QString());
  AfterCaption = make_caption(this, "AfterCaption", second, QString());
  Message = new QLabel(this);
  Message->setObjectName("Message");
  Message->setGeometry(0, 0, kViewSize.width(), kPictureBox.height());
  Message->setAlignment(Qt::AlignCenter);
  Message->setWordWrap(true);
  EndBefore = make_picture(this, "EndBefore", 0);
  EndAfter = make_picture(this, "EndAfter", 0);
  EndBeforeCaption = make_caption(this, "EndBeforeCaption", 0, QString());
  EndAfterCaption = make_caption(this, "EndAfterCaption", 0, QString());
  // eventFilter casts what it watches to QLabel, so install the filter on labels alone.
  for (QLabel* picture : {Before, After, EndBefore, EndAfter}) {
    picture->installEventFilter(this);
    picture->setCursor(Qt::PointingHandCursor);
  }
  clear();
  retranslate();
}

void CutFramesView::retranslate() {
  // The first pair's captions depend on has_end, which is why arrange calls this each time it lays
  // the view out.
  const bool with_end = shown_ && shown_->has_end;
  BeforeCaption->setText(with_end ? tr("開始前") : tr("カット前"));
  AfterCaption->setText(with_end ? tr("開始後") : tr("カット後"));
  EndBeforeCaption->setText(tr("終了前"));
  EndAfterCaption->setText(tr("終了後"));
}

void CutFramesView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::LanguageChange) return;
  retranslate();
  if (waiting_) {
    showWaiting();
  } else if (shown_) {
    // A copy is passed because showThumbnails calls clear(), which empties shown_; a reference
    // into it would dangle before it was read.
    showThumbnails(CutThumbnails(*shown_));
  }
}

// Takes the 6 pixel gap off, halves the rest and adds 16 rows for the caption. 230 wide gives
// boxes of 112, so 63 + 16 = 79; 646 wide gives boxes of 320, so 180 + 16 = 196. Narrower widths
// still ask for 79.
int CutFramesView::heightForWidth(int width) const {
  const int box_width = (width - (kViewSize.width() - 2 * kPictureBox.width())) / 2;
  return std::max(kViewSize.height(), box_width * 9 / 16 + 16);
}

// The boxes share the view's width; their height is what is left above the
// captions. At kViewSize they are kPictureBox and kSmallBox.
void CutFramesView::arrange(bool with_end) {
  const int caption_height = 15;
  // Stays at least 1 when the view is no taller than the 16 rows kept for the caption.
  const int picture_height = std::max(1, height() - 16);
  if (!with_end) {
    const int gap = kViewSize.width() - 2 * kPictureBox.width();
    const int w = (width() - gap) / 2;
    // Placed from the right edge, so an odd pixel widens the gap: at 231 wide the boxes stay 112
    // and the second starts at 119.
    const int second = width() - w;
    Before->setGeometry(0, 0, w, picture_height);
    After->setGeometry(second, 0, w, picture_height);
    BeforeCaption->setGeometry(0, picture_height + 1, w, caption_height);
    AfterCaption->setGeometry(second, picture_height + 1, w, caption_height);
  } else {
    // Each pair close together, a wider gap between the start's and the end's.
    const int w = width() * kSmallBox.width() / kViewSize.width();
    // The small boxes scale with the view in both directions. At 230 by 79 they are 55 by 41 and
    // start at 0, 57, 118 and 175: 2 pixels within a pair, 6 between the pairs. The cap by
    // picture_height leaves room for the captions in a very low view.
    const int small_height = std::min(picture_height, height() * kSmallBox.height() / kViewSize.height());
    const int pair = 2 * w + 2;
    const int lefts[4] = {0, w + 2, width() - pair, width() - w};
    QLabel* pictures[4] = {Before, After, EndBefore, EndAfter};
    QLabel* captions[4] = {BeforeCaption, AfterCaption, EndBeforeCaption, EndAfterCaption};
    for (int i = 0; i < 4; ++i) {
      pictures[i]->setGeometry(lefts[i], 0, w, small_height);
      captions[i]->setGeometry(lefts[i], small_height + 1, w, caption_height);
    }
  }
  Message->setGeometry(0, 0, width(), picture_height);
  retranslate();
}

// Gives null for a side without an image as well as for an unknown label, so callers need a single
// test. The pointer goes into shown_ and is good until shown_ is next reset or assigned.
const QImage* CutFramesView::imageOf(const QLabel* picture) const {
  if (!shown_) return nullptr;
  const QImage* image = picture == Before     ? &shown_->before
                        : picture == After    ? &shown_->after
                        : picture == EndBefore ? &shown_->end_before
                        : picture == EndAfter  ? &shown_->end_after
                                               : nullptr;
  return image && !image->isNull() ? image : nullptr;
}

// Run this after arrange, since it reads the labels' sizes. It scales from the decoded image, not
// from the pixmap on show, so repeated resizing does not add up losses. Sides without an image
// keep their word.
void CutFramesView::fitPictures() {
  for (QLabel* picture : {Before, After, EndBefore, EndAfter}) {
    const QImage* image = imageOf(picture);
    if (!image) continue;
    picture->setPixmap(
        QPixmap::fromImage(image->scaled(picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  }
}

void CutFramesView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange(shown_ && shown_->has_end);
  fitPictures();
}

bool CutFramesView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // A side without a picture does not consume the click, which then goes on to the label as
    // usual.
    if (openLarger(static_cast<QLabel*>(watched))) return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool CutFramesView::openLarger(QLabel* picture) {
  const QImage* image = imageOf(picture);
  if (!image) return false;
  // The dialog is built at the first click and reused by later ones, which replace its picture and
  // title. As a child of the view it is deleted with it.
  if (!larger_) {
    larger_ = new QDialog(this);
    larger_->setObjectName("LargerPicture");
    auto* column = new QVBoxLayout(larger_);
    auto* label = new QLabel(larger_);
    label->setObjectName("LargerPictureImage");
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
  }
  auto* label = larger_->findChild<QLabel*>("LargerPictureImage");
  // Shows the image at its decoded size, not the pixmap scaled for the small box.
  label->setPixmap(QPixmap::fromImage(*image));
  larger_->setWindowTitle(picture->toolTip());
  larger_->adjustSize();
  larger_->show();
  larger_->raise();
  return true;
}

// Resets both state fields and hides all nine labels, so callers must set shown_ or waiting_ and
// show their labels afterwards. A larger picture already open is not touched.
void CutFramesView::clear() {
  shown_.reset();
  waiting_ = false;
  for (QLabel* label : {Before, After, BeforeCaption, AfterCaption, Message, EndBefore, EndAfter, EndBeforeCaption,
                        EndAfterCaption}) {
    label->hide();
  }
  for (QLabel* label : {Before, After, EndBefore, EndAfter}) label->setPixmap(QPixmap());
}

void CutFramesView::showText(const QString& text, const QString& detail) {
  clear();
  Message->setText(text);
  Message->setToolTip(detail);
  Message->show();
}

void CutFramesView::showWaiting() {
  showText(tr("画面を読み込み中…"), QString());
  // Must follow showText, whose clear() sets this back to false; changeEvent needs it to repeat
  // the text in the new language.
  waiting_ = true;
}

void CutFramesView::showThumbnails(const CutThumbnails& thumbnails) {
  if (thumbnails.stopped) {
    clear();
    return;
  }
  // One picture is enough to show the boxes; the other sides then carry a word. The end's images
  // count only when has_end is set.
  const bool none = thumbnails.before.isNull() && thumbnails.after.isNull() &&
                    (!thumbnails.has_end || (thumbnails.end_before.isNull() && thumbnails.end_after.isNull()));
  if (none) {
    showText(tr("画面を表示できません"), thumbnails.problem);
    // Kept, though no image is in it, so that a change of language can show the message again. It
    // comes after showText, whose clear() would drop it.
    shown_ = thumbnails;
    return;
  }
  clear();
  shown_ = thumbnails;
  // shown_ has to be set by now, as arrange picks the captions through it.
  arrange(thumbnails.has_end);
  const bool end = thumbnails.has_end;
  // Only this side tells two cases apart: nothing lies before a cut at the very start, or there is
  // a picture that could not be shown.
  show_side(Before, thumbnails.before, thumbnails.before_size, end ? tr("開始位置の前の最後の画面") : tr("カット前の最後の画面"),
            thumbnails.cut_at_start ? tr("なし") : tr("表示できません"));
  show_side(After, thumbnails.after, thumbnails.after_size, end ? tr("書き出す最初の画面") : tr("カット後の最初の画面"),
            tr("表示できません"));
  BeforeCaption->show();
  AfterCaption->show();
  if (end) {
    show_side(EndBefore, thumbnails.end_before, thumbnails.end_before_size, tr("書き出す最後の画面"),
              tr("表示できません"));
    show_side(EndAfter, thumbnails.end_after, thumbnails.end_after_size, tr("終了位置からの最初の画面 (書き出さない)"),
              tr("表示できません"));
    EndBeforeCaption->show();
    EndAfterCaption->show();
  }
  fitPictures();
}

}  // namespace korvane::ui
