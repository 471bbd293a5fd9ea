// The schedule's section reader, its parsers and text decoders, the rule
// over the facts the packets give, and the file search on the same bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "schedule/eit.h"
#include "schedule/find_schedule.h"
#include "schedule/packet_facts.h"
#include "schedule/schedule_rule.h"
#include "ts/section_assembler.h"
#include "schedule/time_tables.h"
#include "ts/psi.h"

// Runs one input through the schedule code twice. The first pass walks the packets in memory and
// turns sections and media timestamps into facts for the rule; the second hands the same bytes to
// the file search, with the PID, unit size, text coding and service the first pass used. Results
// are discarded, so a fault shows only as a crash, a hang or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane;
  std::span<const uint8_t> bytes(data, size);
  // The first byte picks the text convention, the PCR/video PID's low bits
  // and the unit size; the rest is the recording.
  const uint8_t control = size > 0 ? data[0] : 0;
  // The fields overlap in the control byte: 0xC5 (197) gives coding 2, PID 0x101, 192-byte units
  // and, by its top bit, stream type 0x1B.
  const TextCoding coding = static_cast<TextCoding>(control % 3);
  const uint16_t media_pid = static_cast<uint16_t>(0x100 + ((control >> 2) & 0x3));
  const uint32_t unit = (control & 0x40) ? 192 : 188;
  const uint32_t dummy = unit - 188;
  std::span<const uint8_t> stream = size > 0 ? bytes.subspan(1) : bytes;

  SectionAssembler assembler({kEitPid, kTimePid});
  std::vector<Section> sections;
  ScheduleFacts facts;
  std::optional<uint64_t> pcr;
  // A trailing partial unit is dropped, and `at` counts from the second input byte, as offsets in
  // the file written below do.
  for (size_t at = 0; at + unit <= stream.size(); at += unit) {
    std::span<const uint8_t> packet = stream.subspan(at + dummy, 188);
    if (packet[0] != 0x47) continue;
    const uint16_t pid = static_cast<uint16_t>(((packet[1] & 0x1F) << 8) | packet[2]);
    const size_t before = sections.size();
    assembler.push(packet, at, sections);
    if (pid == media_pid) {
      if (auto base = read_pcr_base(packet)) pcr = base;
      if (auto pts = entry_point_time(packet, (control & 0x80) ? 0x1B : 0x02)) facts.entries.push_back({at, *pts});
    }
    // Only sections this packet completed are handled; earlier ones already gave their facts.
    for (size_t i = before; i < sections.size(); ++i) {
      TimeSection t;
      if (parse_time_section(sections[i].bytes, t) == TimeSectionStatus::ok) {
        facts.tot_seen = facts.tot_seen || t.table_id == kTotTableId;
        // The last PCR carries over from earlier packets; a time section ahead of the first one
        // gives no anchor.
        if (pcr) facts.anchors.push_back(ClockAnchor{sections[i].pos, t.table_id, t.utc_time, *pcr});
      }
      EitAt e;
      e.pos = e.last_pos = sections[i].pos;
      const EitStatus status = parse_eit(sections[i].bytes, coding, e.section);
      // Moving `e` away is harmless to the next test, which reads it only under bad_time.
      if (status == EitStatus::ok) facts.eits.push_back(std::move(e));
      if (status == EitStatus::bad_time && e.section.section_number == 0) ++facts.invalid_sections;
    }
  }
  // Taking the service from the first EIT lets the rule meet matching sections whatever number the
  // input holds.
  const uint16_t service = facts.eits.empty() ? 1 : facts.eits.front().section.service_id;
  (void)apply_schedule_rule(facts, stream.size(), service, std::nullopt);
  if (!facts.eits.empty() && !facts.eits.back().section.events.empty()) {
    (void)apply_schedule_rule(facts, stream.size(), service, facts.eits.back().section.events.back().event_id);
  }
  (void)arib_text_to_utf8(stream.first(std::min<size_t>(stream.size(), 256)));
  (void)dvb_text_to_utf8(stream.first(std::min<size_t>(stream.size(), 256)));

  // The search over the same bytes as a file.
  int fd = ::memfd_create("fuzz-schedule", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (!stream.empty() && ::write(fd, stream.data(), stream.size()) != static_cast<ssize_t>(stream.size())) {
    ::close(fd);
    return 0;
  }
  ScheduleRequest request;
  request.packetsize = unit;
  request.dummylength = dummy;
  request.filesize = stream.size();
  request.service_id = service;
  request.pcr_pid = media_pid;
  request.video_pid = media_pid;
  request.video_stream_type = (control & 0x80) ? 0x1B : 0x02;
  request.text_coding = coding;
  request.read_budget = 4u << 20;
  (void)find_schedule("/proc/self/fd/" + std::to_string(fd), request);
  ::close(fd);
  return 0;
}
