#include "es/adts.h"

namespace korvane {
// Pending: filled in with the inspector.
int IsAdtsSync(const uint8_t*) { return 1; }
int ParseAdtsHeader(const uint8_t*, AdtsHeader&) { return -1; }
std::string FormatAdtsLabel(const AdtsHeader&) { return {}; }
std::string AdtsChannelLabel(int8_t) { return "UnKnown"; }
std::string ChannelShortLabel(int8_t) { return "UnKnown"; }
}  // namespace korvane
