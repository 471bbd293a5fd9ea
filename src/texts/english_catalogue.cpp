/*
 * Finds English texts by binary search in a table compiled into the program, and decides from the
 * environment whether a terminal uses them. terminal_lookup returns english_text itself, or null
 * to keep the Japanese.
 */
#include "texts/english_catalogue.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <tuple>

namespace korvane {
namespace {

struct Row {
  std::string_view context, source, translation;
};

// Sorted by context, then source.
constexpr Row kRows[] = {
#include "english_catalogue.inc"
};

}  // namespace

std::string english_text(const char* context, const char* text) {
  const auto key = std::make_tuple(std::string_view(context), std::string_view(text));
  const Row* found = std::lower_bound(std::begin(kRows), std::end(kRows), key, [](const Row& row, const auto& k) {
    return std::tie(row.context, row.source) < k;
  });
  // lower_bound stops at the first row not below the key, which may be another piece's row, so
  // both fields are compared.
  if (found != std::end(kRows) && found->context == context && found->source == text) {
    return std::string(found->translation);
  }
  return text;
}

bool japanese_locale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The first non-empty variable decides alone: LC_ALL=C gives false even with LANG=ja_JP.UTF-8.
    if (value != nullptr && *value != '\0') return std::string_view(value).substr(0, 2) == "ja";
  }
  return false;
}

TextLookup terminal_lookup() { return japanese_locale() ? nullptr : &english_text; }

}  // namespace korvane
