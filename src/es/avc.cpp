#include "es/avc.h"

namespace korvane {
// Pending: filled in with the inspector.
uint32_t AVC_FindSPS(const uint8_t*, uint32_t) { return 0; }
void AVC_ParseSPS(const uint8_t*, uint32_t, AvcSps&, AvcParseState&) {}
uint32_t AVC_ParseSPS_VUI(BitText, AvcVui&, AvcParseState&) { return 0; }
uint32_t AVC_ParseVUI_HRD(BitText, AvcHrd&, AvcParseState&) { return 0; }
std::string describe_avc_sps(const AvcSps&) { return {}; }
}  // namespace korvane
