// The event information table: one section of a service's events with their
// scheduled start, duration and short_event_descriptor name. The schedule
// rule uses the present/following sections of the actual transport stream
// (table_id 0x4E); the parser reads every EIT table_id (0x4E-0x6F).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "schedule/broadcast_time.h"
#include "schedule/event_text.h"

namespace korvane {

inline constexpr uint8_t kEitPresentFollowingActual = 0x4E;

struct EitEvent {
  uint16_t event_id = 0;
  std::optional<BroadcastTime> start_time;  // none: all ones (undefined)
  std::optional<uint32_t> duration;         // seconds; none: all ones (undefined)
  uint8_t running_status = 0;
  std::array<char, 3> iso_639_language_code{};  // of the first short_event_descriptor
  std::string event_name;                   // UTF-8; "" without a short_event_descriptor or when undecodable
};

struct EitSection {
  uint8_t table_id = 0;
  uint16_t service_id = 0;
  uint8_t version_number = 0;
  uint8_t section_number = 0;
  uint8_t last_section_number = 0;
  uint16_t transport_stream_id = 0;
  uint16_t original_network_id = 0;
  std::vector<EitEvent> events;
};

enum class EitStatus { ok, not_an_eit, too_short, bad_time };

// `section` from table_id to CRC_32 (already checked by the reader).
EitStatus parse_eit(std::span<const uint8_t> section, TextCoding coding, EitSection& out);

}  // namespace korvane
