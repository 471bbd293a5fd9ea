// The front ends' texts are written in Japanese, the window's first
// language. A front end that shows another language hands the texts' makers
// a lookup from a fixed piece of text to its translation; the pieces are
// marked where they are written, so that the window's catalogue tools find
// them without the texts depending on the window's toolkit.
#pragma once

#include <string>

// Marks a literal for the catalogue (the toolkit's tools read this name)
// and leaves it as it is.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

namespace korvane {

// A fixed piece of text (UTF-8) of `context` in the language shown; none
// keeps the Japanese.
using TextLookup = std::string (*)(const char* context, const char* text);

inline std::string look_up(TextLookup lookup, const char* context, const char* text) {
  return lookup ? lookup(context, text) : std::string(text);
}

}  // namespace korvane
