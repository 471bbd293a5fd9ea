/*
 * Builds the menu choice, tooltip, title and captions for commercial breaks. Each function wraps
 * its lookup in a BreakWords, which looks the fixed pieces up under one context, and break_line
 * sets the numbers and clock times between them.
 */
#include "texts/break_texts.h"

#include "analysis/clock_text.h"

namespace korvane {
namespace {

struct BreakWords {
  TextLookup lookup;
  std::string operator()(const char* text) const { return look_up(lookup, "korvane::BreakTexts", text); }
};

}  // namespace

std::string drop_breaks_choice(TextLookup lookup) {
  return BreakWords{lookup}(QT_TRANSLATE_NOOP("korvane::BreakTexts", "CMを除いて書き出す"));
}

std::string drop_breaks_tip(TextLookup lookup) {
  return BreakWords{lookup}(
      QT_TRANSLATE_NOOP("korvane::BreakTexts", "チェックすると、見つかったCMを除いた番組を1つのファイルに書き出します"));
}

std::string break_pictures_title(TextLookup lookup) {
  return BreakWords{lookup}(QT_TRANSLATE_NOOP("korvane::BreakTexts", "CMの前後"));
}

std::string break_line(size_t number, int64_t start_ms, int64_t end_ms, const std::vector<int>& spots,
                       TextLookup lookup) {
  const BreakWords t{lookup};
  std::string lengths;
  // The plus goes before every length but the first, so 15, 15 and 60 become "15+15+60". With no
  // spots only the unit is left in the brackets.
  for (int s : spots) lengths += (lengths.empty() ? "" : "+") + std::to_string(s);
  return t(QT_TRANSLATE_NOOP("korvane::BreakTexts", "CM")) + " " + std::to_string(number) + "  " +
         clock_text(start_ms) + " - " + clock_text(end_ms) + "  (" + lengths +
         t(QT_TRANSLATE_NOOP("korvane::BreakTexts", "秒")) + ")";
}

std::vector<std::string> break_picture_captions(TextLookup lookup) {
  const BreakWords t{lookup};
  // In time order, from before the break to after it; the list carries nothing but position to
  // tell the captions apart.
  return {t(QT_TRANSLATE_NOOP("korvane::BreakTexts", "CMの前の番組")),
          t(QT_TRANSLATE_NOOP("korvane::BreakTexts", "CMの始まり")),
          t(QT_TRANSLATE_NOOP("korvane::BreakTexts", "CMの終わり")),
          t(QT_TRANSLATE_NOOP("korvane::BreakTexts", "CMの後の番組"))};
}

}  // namespace korvane
