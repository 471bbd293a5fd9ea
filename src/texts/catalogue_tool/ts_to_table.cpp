// Turns a Qt Linguist catalogue (.ts) into a C++ table of its finished
// translations, so that korvane-cli shows the window's English without Qt:
//   ts_to_table CATALOGUE.ts TABLE.inc
// Each row is {"context", "source", "translation"}, sorted by context and
// then source (bytes), for a binary search. Unfinished, vanished and
// obsolete messages have no row: their source text stays.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Row {
  std::string context, source, translation;
};

// The XML entities lupdate writes: the five named ones and numeric ones.
std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const size_t end = s.find(';', i);
    if (end == std::string::npos) {
      out += s[i];
      continue;
    }
    const std::string name = s.substr(i + 1, end - i - 1);
    unsigned long code = 0;
    if (name == "amp") code = '&';
    else if (name == "lt") code = '<';
    else if (name == "gt") code = '>';
    else if (name == "quot") code = '"';
    else if (name == "apos") code = '\'';
    else if (name.size() > 2 && name[0] == '#' && name[1] == 'x') code = std::stoul(name.substr(2), nullptr, 16);
    else if (name.size() > 1 && name[0] == '#') code = std::stoul(name.substr(1), nullptr, 10);
    else {
      out += s[i];
      continue;
    }
    // UTF-8 of the code point.
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
    i = end;
  }
  return out;
}

// The text of the first <tag ...>...</tag> in [from, to); `attributes`
// gets what stands between the tag's name and its '>'.
bool element(const std::string& xml, const std::string& tag, size_t from, size_t to, std::string& text,
             std::string* attributes = nullptr) {
  const size_t open = xml.find("<" + tag, from);
  if (open == std::string::npos || open >= to) return false;
  const size_t head_end = xml.find('>', open);
  if (head_end == std::string::npos || head_end >= to) return false;
  if (attributes) *attributes = xml.substr(open + 1 + tag.size(), head_end - open - 1 - tag.size());
  if (xml[head_end - 1] == '/') {  // <translation/>
    text.clear();
    return true;
  }
  const size_t close = xml.find("</" + tag + ">", head_end);
  if (close == std::string::npos || close > to) return false;
  text = unescape(xml.substr(head_end + 1, close - head_end - 1));
  return true;
}

// A C++ string literal of `s`: octal escapes keep any byte that follows
// from being read as part of the escape.
std::string literal(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ts_to_table CATALOGUE.ts TABLE.inc\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "ts_to_table: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<Row> rows;
  for (size_t at = xml.find("<context>"); at != std::string::npos; at = xml.find("<context>", at + 1)) {
    const size_t end = std::min(xml.find("</context>", at), xml.size());
    std::string name;
    if (!element(xml, "name", at, end, name)) continue;
    for (size_t m = xml.find("<message", at); m != std::string::npos && m < end; m = xml.find("<message", m + 1)) {
      const size_t m_end = std::min(xml.find("</message>", m), end);
      std::string source, translation, attributes;
      if (!element(xml, "source", m, m_end, source)) continue;
      if (!element(xml, "translation", m, m_end, translation, &attributes)) continue;
      if (attributes.find("type=") != std::string::npos || translation.empty()) continue;
      rows.push_back({name, source, translation});
    }
  }
  std::sort(rows.begin(), rows.end(),
            [](const Row& a, const Row& b) { return std::tie(a.context, a.source) < std::tie(b.context, b.source); });
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << "// Made from " << argv[1] << " by ts_to_table; do not edit.\n";
  for (const Row& r : rows) {
    out << "{" << literal(r.context) << ", " << literal(r.source) << ", " << literal(r.translation) << "},\n";
  }
  return out ? 0 : 1;
}
