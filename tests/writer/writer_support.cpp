/*
 * Builds synthetic transport streams in memory and supplies the checks that compare a written clip
 * with them. make_recording joins the packet builders' output into one byte run and notes its
 * geometry in a Recording; plan_on later turns unit indexes into byte offsets through that
 * geometry. The remaining helpers cut out the expected bytes, compare them and list a folder. They
 * share no state, so call order matters only through the Recording passed along.
 */
#include "writer_support.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

namespace korvane {

void PrintTo(WriteOutcome outcome, std::ostream* os) {
  switch (outcome) {
    case WriteOutcome::done: *os << "done"; return;
    case WriteOutcome::stopped: *os << "stopped"; return;
    case WriteOutcome::failed: *os << "failed"; return;
  }
  *os << "outcome " << static_cast<int>(outcome);
}

void PrintTo(CopyMethod method, std::ostream* os) { *os << writer_test::method_name(method); }

}  // namespace korvane

namespace korvane::writer_test {

// The 0x1000 must match the PID in pmt_packet, just as the 0x100 there must match the header
// data_packet writes.
Bytes pat_packet() { return fixtures::psi_packet(0x0000, fixtures::pat_section(1, {{1, 0x1000}})); }

Bytes pmt_packet() {
  return fixtures::psi_packet(0x1000, fixtures::pmt_section(1, 0x100, {{0x02, 0x100, {}}, {0x0F, 0x110, {}}}));
}

Bytes data_packet(uint64_t index) {
  Bytes p(188);
  p[0] = 0x47;
  p[1] = 0x01;  // PID 0x100, no unit start
  p[2] = 0x00;
  // Payload only, with the low four bits of the index as continuity counter.
  p[3] = static_cast<uint8_t>(0x10 | (index & 0x0F));
  for (size_t j = 4; j < p.size(); ++j) {
    // Spreads the index's low four bytes over the payload. Since 31 is odd, indexes below 2^32
    // never give equal packets. Index 300 yields 0x70 at byte 4 and 0x42 at byte 5.
    p[j] = static_cast<uint8_t>((index >> (8 * (j % 4))) * 31 + j * 7);
  }
  return p;
}

Recording make_recording(const RecordingShape& shape) {
  Bytes stream;
  stream.reserve((shape.data_packets + 2u) * 188u);
  const uint32_t second_pmt = 2 + shape.data_packets / 2;
  fixtures::append(stream, pat_packet());
  fixtures::append(stream, pmt_packet());
  for (uint32_t i = 0; i < shape.data_packets; ++i) {
    // The second PMT replaces a data packet, so the unit count stays data_packets + 2; with 300,
    // unit 152 is the PMT and index 150 is skipped.
    fixtures::append(stream, 2 + i == second_pmt ? pmt_packet() : data_packet(i));
  }
  Recording r;
  r.packetsize = shape.packetsize;
  r.headerdummy = shape.headerdummy;
  r.second_pmt = second_pmt;
  r.bytes.assign(shape.headerdummy, 0x00);  // stray bytes: no sync byte among them
  fixtures::append(r.bytes, shape.packetsize == 192 ? fixtures::to_m2ts(stream) : stream);
  // 0x47 would first turn up at i = 226, so a shorter tail holds no sync byte.
  for (uint32_t i = 0; i < shape.taildummy; ++i) r.bytes.push_back(static_cast<uint8_t>(0xA5 ^ i));
  return r;
}

std::string method_name(CopyMethod method) {
  switch (method) {
    case CopyMethod::automatic: return "automatic";
    case CopyMethod::copy_file_range: return "copy_file_range";
    case CopyMethod::splice_pipe: return "splice_pipe";
    case CopyMethod::read_write: return "read_write";
  }
  return "unknown";
}

Bytes slice(const Bytes& bytes, uint64_t from, uint64_t length) {
  if (from >= bytes.size()) return {};
  // UINT64_MAX means "to the end" and is kept out of the sum, which would wrap: 188 + UINT64_MAX
  // is 187.
  const uint64_t end = std::min<uint64_t>(bytes.size(), length == UINT64_MAX ? bytes.size() : from + length);
  return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(end));
}

testing::AssertionResult same_bytes(const Bytes& actual, const Bytes& expected) {
  const auto diff = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  // Both ends must be reached, or a mere prefix would pass as equal.
  if (diff.first == actual.end() && diff.second == expected.end()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "sizes " << actual.size() << " (actual) and " << expected.size()
                                     << " (expected), first difference at byte " << (diff.first - actual.begin());
}

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code, a folder that can't be opened gives an empty list instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

ClipPlan plan_on(const std::string& path, const Recording& r, uint64_t pmt_unit, uint64_t start_unit) {
  ClipPlan plan;
  plan.path = path;
  plan.pmtpos = r.unit(pmt_unit);
  plan.startpos = r.unit(start_unit);
  return plan;
}

}  // namespace korvane::writer_test
