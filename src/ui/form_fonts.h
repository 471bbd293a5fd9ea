// The window's two fonts. The form was drawn for an 8-point sans (11 pixels
// high) and a Japanese fixed-pitch Gothic for the log; these are the nearest
// faces a Debian desktop has (fonts-ipafont-gothic supplies the Japanese).
#pragma once

#include <QFont>

namespace korvane::ui {

inline constexpr int kFormFontPixels = 11;

// A narrow Latin sans with a Japanese Gothic behind it for kana and kanji.
QFont form_font();
// Memo1: the fixed-pitch IPA Gothic, which covers Latin and Japanese alike.
QFont log_font();

}  // namespace korvane::ui
