// Recordings with known bytes, a Listener that keeps what the writer shows
// while it runs, and small file helpers for the writer's tests.
#pragma once

#include "analysis/clip_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/listener.h"
#include "texts/progress_text.h"
#include "fixtures/ts_builder.h"
#include "writer/copy_chunk.h"
#include "writer/write_clip.h"

namespace korvane {
// Name the outcome and the copy method in a failed assertion instead of
// their bytes.
void PrintTo(WriteOutcome outcome, std::ostream* os);
void PrintTo(CopyMethod method, std::ostream* os);
}  // namespace korvane

namespace korvane::writer_test {

using fixtures::Bytes;

struct RecordingShape {
  uint32_t packetsize = 188;
  uint32_t headerdummy = 0;  // stray bytes before the first unit
  uint32_t taildummy = 0;    // bytes of a cut unit at the end
  uint32_t data_packets = 300;
};

// Units: 0 the PAT, 1 a PMT, then the data packets, among which unit
// `second_pmt` carries the PMT again. Every data packet's bytes differ.
struct Recording {
  Bytes bytes;
  uint32_t packetsize = 188;
  uint32_t headerdummy = 0;
  uint32_t second_pmt = 0;
  uint64_t unit(uint64_t index) const { return headerdummy + index * packetsize; }
};

Recording make_recording(const RecordingShape& shape);

// Every way of moving the bytes, each forced, for tables of cases.
inline constexpr CopyMethod kCopyMethods[] = {CopyMethod::copy_file_range, CopyMethod::splice_pipe,
                                              CopyMethod::read_write};
std::string method_name(CopyMethod method);

// The PAT and the PMT (video 0x02 on 0x100, AAC 0x0F on 0x110) as packets.
Bytes pat_packet();
Bytes pmt_packet();
// A 188-byte packet on PID 0x100 whose payload is a pattern of `index`.
Bytes data_packet(uint64_t index);

Bytes slice(const Bytes& bytes, uint64_t from, uint64_t length = UINT64_MAX);

// Equality of two byte runs, naming the first difference (no dump of megabytes).
testing::AssertionResult same_bytes(const Bytes& actual, const Bytes& expected);

// The names in a folder, sorted.
std::vector<std::string> folder_entries(const std::string& folder);

class RecordingListener : public Listener {
 public:
  std::vector<std::string> logs, statuses;
  std::vector<int> gauges;
  std::function<void()> on_gauge;  // runs inside gauge(): after each chunk, and when a run ends
  std::stop_source stop;           // the run's stop: pass stop.get_token() to write_clip

  void stage(std::string_view line) override { logs.emplace_back(line); }
  void gauge(int percent) override {
    gauges.push_back(percent);
    if (on_gauge) on_gauge();
  }
  void copied(const CopyProgress* progress) override {
    statuses.push_back(progress ? progress_text(*progress) : std::string());
  }
};

// A plan on the recording at `path`: the PMT unit and the start unit by index.
ClipPlan plan_on(const std::string& path, const Recording& r, uint64_t pmt_unit, uint64_t start_unit);

}  // namespace korvane::writer_test
