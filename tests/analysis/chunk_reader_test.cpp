// The scan's chunk reader on small files with chunks of 1000 bytes: where
// each chunk lies and what it holds, with the read-ahead thread and without.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <stop_token>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "analysis/chunk_reader.h"
#include "fixtures/ts_builder.h"
#include "scan_fixtures.h"

namespace korvane::testing {
namespace {

using fixtures::Bytes;

constexpr uint32_t kChunk = 1000;

Bytes numbered(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

struct Buffers {
  Bytes front = Bytes(kChunk);
  Bytes back;
  explicit Buffers(bool ahead) : back(ahead ? kChunk : 0) {}
};

struct ReaderCase {
  const char* name;
  size_t file_size;
  uint64_t first;
  uint64_t end;
  std::vector<std::pair<uint64_t, size_t>> chunks;  // position and size of each chunk handed out
};

class ChunkReaderLayout : public ::testing::TestWithParam<std::tuple<ReaderCase, bool>> {};

TEST_P(ChunkReaderLayout, EveryChunkAtItsPlaceWithWhatIsThere) {
  const auto& [c, ahead] = GetParam();
  fixtures::ScratchDir dir;
  const Bytes bytes = numbered(c.file_size);
  BigFile file;
  ASSERT_EQ(open(file, dir.write("f", bytes)), 0);
  FileCloser closer(file);
  Buffers buffers(ahead);

  std::vector<std::pair<uint64_t, size_t>> seen;
  {
    ChunkReader reader(file, c.first, c.end, buffers.front, buffers.back);
    while (reader.more() && seen.size() < 10) {
      const ReadChunk chunk = reader.next();
      seen.emplace_back(chunk.pos, chunk.bytes.size());
      const size_t from = std::min<size_t>(chunk.pos, bytes.size());
      ASSERT_LE(chunk.bytes.size(), bytes.size() - from);
      EXPECT_TRUE(std::equal(chunk.bytes.begin(), chunk.bytes.end(), bytes.begin() + static_cast<long>(from)))
          << "chunk at " << chunk.pos;
    }
  }
  EXPECT_EQ(seen, c.chunks);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ChunkReaderLayout,
    ::testing::Combine(
        ::testing::Values(ReaderCase{"WholeChunks", 3000, 0, 3000, {{0, 1000}, {1000, 1000}, {2000, 1000}}},
                          ReaderCase{"ShortReadAtTheEnd", 2500, 0, 2500, {{0, 1000}, {1000, 1000}, {2000, 500}}},
                          ReaderCase{"EndInsideAChunkReadsItWhole", 3000, 0, 1500, {{0, 1000}, {1000, 1000}}},
                          ReaderCase{"FromAnOffset", 2300, 100, 2300, {{100, 1000}, {1100, 1000}, {2100, 200}}},
                          // The length was taken when the file was longer:
                          // the chunks past its end come empty, each at its
                          // usual place, until that length is passed.
                          ReaderCase{"FileShorterThanTheLength", 1200, 0, 3000,
                                     {{0, 1000}, {1000, 200}, {2000, 0}, {3000, 0}}},
                          ReaderCase{"NothingToRead", 3000, 0, 0, {}}),
        ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_ReadAhead" : "_InTurn");
    });

// Chunks of several pieces, taken by both threads: the chunk ends at the
// first piece that comes back short, with every byte before it in place.
TEST(ChunkReader, ChunkOfSeveralPiecesEndsAtTheFirstShortPiece) {
  fixtures::ScratchDir dir;
  const size_t chunk = (5u << 20) / 2;  // two pieces of 1 MiB and half of one
  const Bytes bytes = numbered(4u << 20);
  BigFile file;
  ASSERT_EQ(open(file, dir.write("f", bytes)), 0);
  FileCloser closer(file);
  Bytes front(chunk), back(chunk);
  ChunkReader reader(file, 0, bytes.size(), front, back);

  const ReadChunk first = reader.next();
  const ReadChunk second = reader.next();
  EXPECT_FALSE(reader.more());
  ASSERT_EQ(first.bytes.size(), chunk);
  ASSERT_EQ(second.bytes.size(), bytes.size() - chunk);
  EXPECT_TRUE(std::equal(first.bytes.begin(), first.bytes.end(), bytes.begin()));
  EXPECT_TRUE(std::equal(second.bytes.begin(), second.bytes.end(), bytes.begin() + static_cast<long>(chunk)));
}

// The chunk read ahead was read before the cut; it is handed out as the cut
// file holds it.
TEST(ChunkReader, ChunkReadBeforeACutIsHandedOutCut) {
  fixtures::ScratchDir dir;
  const Bytes bytes = numbered(3000);
  const std::string path = dir.write("f", bytes);
  BigFile file;
  ASSERT_EQ(open(file, path), 0);
  FileCloser closer(file);
  Buffers buffers(true);
  ChunkReader reader(file, 0, 3000, buffers.front, buffers.back);

  EXPECT_EQ(reader.next().bytes.size(), 1000u);
  ASSERT_EQ(::truncate(path.c_str(), 1300), 0);
  const ReadChunk cut = reader.next();
  EXPECT_EQ(cut.pos, 1000u);
  ASSERT_EQ(cut.bytes.size(), 300u);
  EXPECT_TRUE(std::equal(cut.bytes.begin(), cut.bytes.end(), bytes.begin() + 1000));
}

// The first chunk handed over in the front buffer is used as it is, and cut
// like any other where the file now ends.
TEST(ChunkReader, HeldFirstChunkIsNotReadAgain) {
  fixtures::ScratchDir dir;
  const std::string path = dir.write("f", numbered(3000));
  BigFile file;
  ASSERT_EQ(open(file, path), 0);
  FileCloser closer(file);
  Buffers buffers(true);
  std::fill(buffers.front.begin(), buffers.front.end(), 0xAA);
  ChunkReader reader(file, 0, 3000, buffers.front, buffers.back, 1000);

  ASSERT_EQ(::truncate(path.c_str(), 600), 0);
  const ReadChunk first = reader.next();
  ASSERT_EQ(first.bytes.size(), 600u);
  EXPECT_TRUE(std::all_of(first.bytes.begin(), first.bytes.end(), [](uint8_t b) { return b == 0xAA; }));
  const ReadChunk second = reader.next();
  EXPECT_EQ(second.pos, 1000u);
  EXPECT_TRUE(second.bytes.empty());
}

// A stop asked for before a chunk's pieces are taken: nothing more is read
// and nothing more is handed out, with the thread and without.
TEST(ChunkReader, StopEndsTheReads) {
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "read ahead" : "in turn");
    fixtures::ScratchDir dir;
    BigFile file;
    ASSERT_EQ(open(file, dir.write("f", numbered(3000))), 0);
    FileCloser closer(file);
    Buffers buffers(ahead);
    ChunkReader reader(file, 0, 3000, buffers.front, buffers.back);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_TRUE(reader.next(stop.get_token()).bytes.empty());
    EXPECT_FALSE(reader.more());
  }
}

// Left while its thread reads ahead: the thread ends with it.
TEST(ChunkReader, NoThreadOutlivesTheReader) {
  fixtures::ScratchDir dir;
  const size_t size = 8u << 20;
  BigFile file;
  ASSERT_EQ(open(file, dir.write("f", numbered(size))), 0);
  FileCloser closer(file);
  Bytes front(size / 2), back(size / 2);
  const size_t before = thread_count();
  {
    ChunkReader reader(file, 0, size, front, back);
    EXPECT_EQ(thread_count(), before + 1);
    EXPECT_EQ(reader.next().bytes.size(), size / 2);  // the second half is now being read
  }
  EXPECT_EQ(thread_count(), before);
}

}  // namespace
}  // namespace korvane::testing
