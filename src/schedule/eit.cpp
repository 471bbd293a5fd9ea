/*
 * Turns one EIT section into an EitSection. parse_eit reads the fixed header with one cursor, then
 * walks the events with a second one bounded to the event loop, and hands each event's descriptor
 * bytes to read_descriptors for language and name. Events are appended as they are read, so a
 * later error leaves the earlier ones in the output.
 */
#include "schedule/eit.h"

#include "ts/section_cursor.h"

namespace korvane {
namespace {

constexpr uint8_t kShortEventDescriptor = 0x4D;

// The descriptor loop of one event: the first short_event_descriptor's
// language and name.
void read_descriptors(std::span<const uint8_t> loop, TextCoding coding, EitEvent& event) {
  SectionCursor c(loop);
  while (c.remaining() >= 2) {
    const uint8_t descriptor_tag = c.u8();
    const uint8_t descriptor_length = c.u8();
    std::span<const uint8_t> body = c.take(descriptor_length);
    // A descriptor running past the loop ends the search without failing the section: the event
    // just keeps its empty name.
    if (c.failed()) return;
    if (descriptor_tag != kShortEventDescriptor) continue;
    SectionCursor d(body);
    std::span<const uint8_t> language = d.take(3);  // ISO_639_language_code
    const uint8_t event_name_length = d.u8();       // event_name_length
    std::span<const uint8_t> name = d.take(event_name_length);  // event_name_char
    // text_length and text_char follow; the name is all the schedule needs.
    if (d.failed()) return;
    for (size_t i = 0; i < 3; ++i) event.iso_639_language_code[i] = static_cast<char>(language[i]);
    // The language must be stored first, since automatic coding chooses the decoder by it.
    event.event_name = event_text_to_utf8(name, coding, event.iso_639_language_code);
    return;
  }
}

}  // namespace

EitStatus parse_eit(std::span<const uint8_t> section, TextCoding coding, EitSection& out) {
  SectionCursor c(section);
  out.table_id = c.u8();                            // table_id
  const uint16_t length_field = c.u16();            // section_syntax_indicator .. section_length
  out.service_id = c.u16();                         // service_id
  // For example 0xC7 shifts to 0x63 and masks to version 3.
  out.version_number = (c.u8() >> 1) & 0x1F;        // reserved, version_number, current_next_indicator
  out.section_number = c.u8();                      // section_number
  out.last_section_number = c.u8();                 // last_section_number
  out.transport_stream_id = c.u16();                // transport_stream_id
  out.original_network_id = c.u16();                // original_network_id
  c.skip(2);                                        // segment_last_section_number, last_table_id
  if (c.failed()) return EitStatus::too_short;
  if (out.table_id < 0x4E || out.table_id > 0x6F) return EitStatus::not_an_eit;
  const size_t section_length = length_field & 0x0FFF;
  // 15 is the 11 header bytes after the length field plus the 4 of the CRC: at 15 the event loop
  // is empty, and below it the subtraction for the loop's size would wrap.
  if (section.size() < 3 + section_length || section_length < 15) return EitStatus::too_short;
  // The event loop ends where CRC_32 begins.
  SectionCursor events(section.subspan(c.offset(), 3 + section_length - 4 - c.offset()));
  while (events.remaining() > 0) {
    EitEvent event;
    event.event_id = events.u16();                              // event_id
    std::span<const uint8_t> start_time = events.take(5);       // start_time
    std::span<const uint8_t> duration = events.take(3);         // duration
    const uint16_t flags = events.u16();  // running_status, free_CA_mode, descriptors_loop_length
    std::span<const uint8_t> loop = events.take(flags & 0x0FFF);  // descriptors
    if (events.failed()) return EitStatus::too_short;
    // The top 3 bits: flags 0x8012 give running_status 4 and an 18-byte descriptor loop.
    event.running_status = static_cast<uint8_t>(flags >> 13);
    BroadcastTime start;
    const TimeField start_field = read_broadcast_time(start_time.data(), start);
    if (start_field == TimeField::bad_bcd) return EitStatus::bad_time;
    if (start_field == TimeField::ok) event.start_time = start;
    bool undefined = false;
    event.duration = read_bcd_duration(duration.data(), undefined);
    // An empty duration is accepted only when it was all ones; bytes 01 75 00 reject the section,
    // as 75 minutes is out of range.
    if (!event.duration && !undefined) return EitStatus::bad_time;
    read_descriptors(loop, coding, event);
    out.events.push_back(std::move(event));
  }
  return EitStatus::ok;
}

}  // namespace korvane
