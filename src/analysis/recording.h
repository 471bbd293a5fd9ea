// Opening a recording: what the analysis and the writer both do before they
// read a packet of it. The file is opened, its packet layout measured, and its
// first chunk read and searched for a PAT and a PMT.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/fault.h"
#include "analysis/listener.h"
#include "ts/big_file.h"
#include "ts/chunk_buffer.h"
#include "ts/psi.h"
#include "ts/ts_info.h"

namespace korvane {

// Reads and copies move this many packet units at a time.
inline constexpr uint32_t kChunkUnits = 100000;

struct OpenedRecording {
  Fault fault;     // none when the recording is open and its tables read
  BigFile file;    // open for reading when there is no fault; the caller closes it
  TsInfo info{};   // the layout, and the PAT and the service's PMT of the first chunk
  std::vector<Service> services;  // the PAT's services, the one followed marked chosen
  // The first chunk: kChunkUnits packet units, or every whole unit of a
  // smaller file; info.dreadsize bytes of it were read.
  ChunkBuffer chunk;

  std::span<uint8_t> chunk_span() { return chunk.span(); }
};

// How much of the first chunk is read when the tables are found early.
enum class FirstChunk {
  whole,         // every byte: the analysis scans it and lists every PMT stream in it
  until_tables,  // a leading part first, the rest only when it lacks the PAT or the service's PMT
};

// Opens `path` and makes the checks. `stages` hears the stage lines
// ("TS基本情報収集", "パケット読み込み", "PAT解析", "PMT解析"). `service`: the
// program_number to follow; none for the default choice (ts/psi.h).
OpenedRecording open_recording(const std::string& path, Listener& stages, FirstChunk first = FirstChunk::whole,
                               std::optional<uint16_t> service = std::nullopt);

}  // namespace korvane
