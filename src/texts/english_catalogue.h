// The window's English catalogue (src/ui/translations/korvane_en.ts), built
// into a table at build time, for front ends that do without Qt: the same
// words in the terminal as in the window.
#pragma once

#include <string>

#include "texts/text_lookup.h"

namespace korvane {

// The English of a fixed piece of `context`; the piece itself when the
// catalogue has none. A TextLookup.
std::string english_text(const char* context, const char* text);

// True when the locale the environment names is Japanese: LC_ALL, else
// LC_MESSAGES, else LANG, as the C library takes them for messages.
bool japanese_locale();

// The lookup a terminal front end passes the texts' makers: none (the
// Japanese as written) under a Japanese locale, English under any other.
TextLookup terminal_lookup();

}  // namespace korvane
