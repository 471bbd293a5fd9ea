#include "ui/cut_frames_view.h"

#include <QEvent>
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
void show_side(QLabel* label, const QImage& image, QSize size, const QString& tip, const QString& missing) {
  if (image.isNull()) {
    label->setPixmap(QPixmap());
    label->setText(missing);
    label->setToolTip(QString());
  } else {
    label->setPixmap(QPixmap::fromImage(image));
    label->setToolTip(tip + " (" + size_text(size) + ")");
  }
  label->show();
}

}  // namespace

CutFramesView::CutFramesView(QWidget* parent) : QWidget(parent) {
  resize(kViewSize);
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
  clear();
  retranslate();
}

void CutFramesView::retranslate() {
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
    showThumbnails(CutThumbnails(*shown_));
  }
}

void CutFramesView::arrange(bool with_end) {
  if (!with_end) {
    const int second = kViewSize.width() - kPictureBox.width();
    Before->setGeometry(0, 0, kPictureBox.width(), kPictureBox.height());
    After->setGeometry(second, 0, kPictureBox.width(), kPictureBox.height());
    BeforeCaption->setGeometry(0, kPictureBox.height() + 1, kPictureBox.width(), 15);
    AfterCaption->setGeometry(second, kPictureBox.height() + 1, kPictureBox.width(), 15);
    retranslate();
    return;
  }
  // Each pair close together, a wider gap between the start's and the end's.
  const int w = kSmallBox.width();
  const int pair = 2 * w + 2;
  const int lefts[4] = {0, w + 2, kViewSize.width() - pair, kViewSize.width() - w};
  QLabel* pictures[4] = {Before, After, EndBefore, EndAfter};
  QLabel* captions[4] = {BeforeCaption, AfterCaption, EndBeforeCaption, EndAfterCaption};
  for (int i = 0; i < 4; ++i) {
    pictures[i]->setGeometry(lefts[i], 0, w, kSmallBox.height());
    captions[i]->setGeometry(lefts[i], kSmallBox.height() + 1, w, 15);
  }
  retranslate();
}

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
  waiting_ = true;
}

void CutFramesView::showThumbnails(const CutThumbnails& thumbnails) {
  if (thumbnails.stopped) {
    clear();
    return;
  }
  const bool none = thumbnails.before.isNull() && thumbnails.after.isNull() &&
                    (!thumbnails.has_end || (thumbnails.end_before.isNull() && thumbnails.end_after.isNull()));
  if (none) {
    showText(tr("画面を表示できません"), thumbnails.problem);
    shown_ = thumbnails;
    return;
  }
  clear();
  shown_ = thumbnails;
  arrange(thumbnails.has_end);
  const bool end = thumbnails.has_end;
  show_side(Before, thumbnails.before, thumbnails.before_size, end ? tr("開始位置の前の最後の画面") : tr("カット前の最後の画面"),
            thumbnails.cut_at_start ? tr("なし") : tr("表示できません"));
  show_side(After, thumbnails.after, thumbnails.after_size, end ? tr("書き出す最初の画面") : tr("カット後の最初の画面"),
            tr("表示できません"));
  BeforeCaption->show();
  AfterCaption->show();
  if (!end) return;
  show_side(EndBefore, thumbnails.end_before, thumbnails.end_before_size, tr("書き出す最後の画面"), tr("表示できません"));
  show_side(EndAfter, thumbnails.end_after, thumbnails.end_after_size, tr("終了位置からの最初の画面 (書き出さない)"),
            tr("表示できません"));
  EndBeforeCaption->show();
  EndAfterCaption->show();
}

}  // namespace korvane::ui
