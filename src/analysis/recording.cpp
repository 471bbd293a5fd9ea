/*
 * Each step leaves in OpenedRecording what the next one needs: the file size, then the packet
 * layout, then a chunk sized from that layout, then the tables found in the chunk's bytes. The
 * order is therefore fixed. The first step that fails ends the work through one shared exit, which
 * records the kind of fault, the step and, for open and read errors, the error number.
 */
#include "analysis/recording.h"

#include <algorithm>
#include <cerrno>

#include "ts/layout.h"
#include "ts/psi.h"
#include "ts/trace.h"

namespace korvane {
namespace {

// The leading part read first by FirstChunk::until_tables.
constexpr uint32_t kTableProbeBytes = 1u << 20;

}  // namespace

OpenedRecording open_recording(const std::string& path, Listener& stages, FirstChunk first,
                               std::optional<uint16_t> service) {
  OpenedRecording r;
  // Closes the file if it was opened, so a faulted result leaves the caller nothing to close.
  auto fail = [&r](FaultKind kind, FaultStep step, int error = 0) {
    if (r.file.handle >= 0) close(r.file);
    r.fault = Fault{kind, step, error};
    return std::move(r);
  };

  if (const int error = open(r.file, path); error != 0) {
    trace("fopen error\n");
    if (error == kNotRegularFile) return fail(FaultKind::not_regular, FaultStep::none);
    return fail(FaultKind::open, FaultStep::none, error);
  }
  r.info.filesize = r.file.size;
  stages.stage("TS基本情報収集");
  // Cleared so that an empty file reports 0 below and not an older error.
  errno = 0;
  switch (detect_layout(r.file, r.info)) {
    case kLayoutOk: break;
    case kLayoutNoBuffer: return fail(FaultKind::no_memory, FaultStep::layout);
    // errno is the failed read's, or 0 for an empty file.
    case kLayoutNothingRead: return fail(FaultKind::read, FaultStep::layout, errno);
    case kLayoutTooShort: return fail(FaultKind::too_small, FaultStep::layout);
    default: return fail(FaultKind::not_ts, FaultStep::layout);
  }

  stages.stage("パケット読み込み");
  // Whole units only: 250000 packets of 188 bytes give 100000 * 188 = 18800000 bytes, and a file
  // without one whole unit gives 0.
  const uint32_t chunkbytes = std::min(r.info.packetcount, kChunkUnits) * r.info.packetsize;
  if (chunkbytes == 0) return fail(FaultKind::read, FaultStep::first_chunk);
  r.chunk = ChunkBuffer(chunkbytes);
  if (r.chunk.empty()) return fail(FaultKind::no_memory, FaultStep::first_chunk);
  seek(r.file, r.info.headerdummy, SeekOrigin::begin);
  // The writer's check needs only the PAT and a PMT of the service: found in
  // a leading part, it reads about 1 MB where PSI recurs every few hundred
  // kilobytes, instead of 19 MB.
  const uint32_t leading = first == FirstChunk::until_tables
                               ? std::min(chunkbytes, kTableProbeBytes / r.info.packetsize * r.info.packetsize)
                               : chunkbytes;
  // A leading part ends on a unit boundary: with 188-byte units, 1048576 / 188 * 188 = 1048476
  // bytes.
  r.info.dreadsize = read(r.file, r.chunk.data(), leading);
  if (r.info.dreadsize == 0) return fail(FaultKind::read, FaultStep::first_chunk, errno);  // 0: nothing there
  const auto tables_found = [&r, service] {
    const std::span<const uint8_t> read_so_far(r.chunk.data(), r.info.dreadsize);
    // read_tables fills the info it is given, so the trial works on a copy and r.info stays clean
    // for the full pass.
    TsInfo probe = r.info;
    return read_tables(read_so_far, probe, service).status == TablesStatus::ok;
  };
  // A short first read means there is no more to fetch; the table search comes last because it
  // costs the most.
  if (r.info.dreadsize == leading && leading < chunkbytes && !tables_found()) {
    const uint32_t more = read(r.file, r.chunk.data() + leading, chunkbytes - leading);
    if (more == 0 && errno != 0) return fail(FaultKind::read, FaultStep::first_chunk, errno);
    r.info.dreadsize += more;
  }
  trace("確認 dummylength %d\n", static_cast<int>(r.info.dummylength));
  trace("確認 dreadsize %d\n", static_cast<int>(r.info.dreadsize));

  const std::span<const uint8_t> read_bytes(r.chunk.data(), r.info.dreadsize);
  stages.stage("PAT解析");
  ServiceTables tables = read_tables(read_bytes, r.info, service);
  // Moved out before the status is checked, so a no_service or no_pmt result still carries the
  // services found.
  r.services = std::move(tables.services);
  switch (tables.status) {
    case TablesStatus::ok: break;
    case TablesStatus::no_pat: return fail(FaultKind::no_pat, FaultStep::first_chunk);
    case TablesStatus::no_service: return fail(FaultKind::no_service, FaultStep::first_chunk);
    case TablesStatus::no_pmt:
      stages.stage("PMT解析");
      return fail(FaultKind::no_pmt, FaultStep::first_chunk);
  }
  stages.stage("PMT解析");
  return r;
}

}  // namespace korvane
