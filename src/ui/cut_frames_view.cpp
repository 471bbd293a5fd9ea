#include "ui/cut_frames_view.h"

#include <QLabel>
#include <QPixmap>

namespace korvane::ui {

namespace {

QLabel* make_picture(QWidget* parent, const char* name, int left) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setGeometry(left, 0, CutFramesView::kPictureBox.width(), CutFramesView::kPictureBox.height());
  label->setAlignment(Qt::AlignCenter);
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
  BeforeCaption = make_caption(this, "BeforeCaption", 0, "カット前");
  AfterCaption = make_caption(this, "AfterCaption", second, "カット後");
  Message = new QLabel(this);
  Message->setObjectName("Message");
  Message->setGeometry(0, 0, kViewSize.width(), kPictureBox.height());
  Message->setAlignment(Qt::AlignCenter);
  Message->setWordWrap(true);
  clear();
}

void CutFramesView::clear() {
  for (QLabel* label : {Before, After, BeforeCaption, AfterCaption, Message}) label->hide();
  Before->setPixmap(QPixmap());
  After->setPixmap(QPixmap());
}

void CutFramesView::showText(const QString& text, const QString& detail) {
  clear();
  Message->setText(text);
  Message->setToolTip(detail);
  Message->show();
}

void CutFramesView::showWaiting() { showText("画面を読み込み中…", QString()); }

void CutFramesView::showThumbnails(const CutThumbnails& thumbnails) {
  if (thumbnails.stopped) {
    clear();
    return;
  }
  if (thumbnails.before.isNull() && thumbnails.after.isNull()) {
    showText("画面を表示できません", thumbnails.problem);
    return;
  }
  Message->hide();
  show_side(Before, thumbnails.before, thumbnails.before_size, "カット前の最後の画面",
            thumbnails.cut_at_start ? "なし" : "表示できません");
  show_side(After, thumbnails.after, thumbnails.after_size, "カット後の最初の画面", "表示できません");
  BeforeCaption->show();
  AfterCaption->show();
}

}  // namespace korvane::ui
