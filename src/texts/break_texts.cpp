#include "texts/break_texts.h"

#include "analysis/clock_text.h"

namespace korvane {

std::string break_line(size_t number, int64_t start_ms, int64_t end_ms, const std::vector<int>& spots) {
  std::string lengths;
  for (int s : spots) lengths += (lengths.empty() ? "" : "+") + std::to_string(s);
  return "CM " + std::to_string(number) + "  " + clock_text(start_ms) + " - " + clock_text(end_ms) + "  (" +
         lengths + "秒)";
}

std::vector<std::string> break_picture_captions() {
  return {"CMの前の番組", "CMの始まり", "CMの終わり", "CMの後の番組"};
}

}  // namespace korvane
