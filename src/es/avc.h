// H.264 sequence parameter set inspector, with its VUI and HRD readers.
#pragma once

#include <cstdint>
#include <string>

#include "es/bit_text.h"

namespace korvane {

struct AvcSps {
  int32_t width;
  int32_t height;
  uint8_t bit_depth;
  char codec[32];          // "AVC/H.264"
  char profile_level[32];  // e.g. "High@4"
  char aspect[32];         // e.g. "Unspecified", "4:3"
  double frame_rate;
  double bit_rate;
  uint8_t fixed_frame_rate_flag;
  uint8_t cbr_flag;
};

struct AvcParseState {
  uint8_t overbuf;      // 1 once a bound test found the position past spslength
  uint32_t spslength;   // bits handed in: 8 × length
  uint32_t lastpos;     // where AVC_ParseSPS stopped
  uint32_t before_vui;  // first VUI bit; 0 without a VUI
  uint32_t before_nal;  // first bit of the NAL HRD parameters; 0 without
  uint32_t before_vcl;  // first bit of the VCL HRD parameters; 0 without
};

struct AvcHrd {
  uint8_t cpb_cnt_minus1;  // low 8 bits; 1 when they give 32 or more
  uint8_t bit_rate_scale;
  uint32_t bit_rate_value_minus1;  // SchedSelIdx 0
  uint8_t cbr_flag;                // SchedSelIdx 0
};

struct AvcVui {
  uint8_t aspect_ratio_info_present_flag;
  uint8_t aspect_ratio_idc;
  uint16_t sar_width;
  uint16_t sar_height;
  uint8_t timing_info_present_flag;
  uint32_t num_units_in_tick;
  uint32_t time_scale;
  uint8_t fixed_frame_rate_flag;
  uint8_t nal_hrd_parameters_present_flag;
  AvcHrd nal_hrd;
  uint8_t vcl_hrd_parameters_present_flag;
  AvcHrd vcl_hrd;
};

// Offset just past the NAL header of the first SPS NAL unit whose start code
// begins below count - 4; 0 when there is none. count is at least 4.
uint32_t AVC_FindSPS(const uint8_t* packet, uint32_t count);

// nal: the SPS's NAL header byte; length: bytes from it to the end of the
// packet. result and state are zeroed by the caller.
void AVC_ParseSPS(const uint8_t* nal, uint32_t length, AvcSps& result, AvcParseState& state);

// Bits walked; text starts at the first VUI bit (at state.before_vui).
uint32_t AVC_ParseSPS_VUI(BitText text, AvcVui& vui, AvcParseState& state);
// Bits walked; text starts at the first bit of the HRD parameters.
uint32_t AVC_ParseVUI_HRD(BitText text, AvcHrd& hrd, AvcParseState& state);

// "AVC_H.264 %dx%d %s %s %.3ffps %.3fkbps"
std::string describe_avc_sps(const AvcSps& sps);

}  // namespace korvane
