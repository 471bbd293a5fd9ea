#include "ui/form_fonts.h"

#include <QStringList>

namespace korvane::ui {

QFont form_font() {
  QFont font;
  // Qt falls back family by family for each glyph, so Latin comes from the
  // first face and Japanese from the IPA faces.
  font.setFamilies(QStringList{"DejaVu Sans", "IPAPGothic", "IPAGothic"});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(kFormFontPixels);
  return font;
}

QFont log_font() {
  QFont font;
  font.setFamilies(QStringList{"IPAGothic", "DejaVu Sans Mono"});
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(kFormFontPixels);
  return font;
}

}  // namespace korvane::ui
