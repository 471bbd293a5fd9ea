// The scan's chunk reader: where each chunk lies and what it holds, with the
// read-ahead thread and without, on small files with chunks of 1000 bytes
// and on chunks of several pieces read behind the walk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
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
  Bytes buffer(kChunk);

  std::vector<std::pair<uint64_t, size_t>> seen;
  {
    ChunkReader reader(file, c.first, c.end, buffer, 0, ahead);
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
  Bytes buffer(chunk);
  ChunkReader reader(file, 0, bytes.size(), buffer);

  const ReadChunk first = reader.next();
  ASSERT_EQ(first.bytes.size(), chunk);
  EXPECT_TRUE(std::equal(first.bytes.begin(), first.bytes.end(), bytes.begin()));
  const ReadChunk second = reader.next();
  EXPECT_FALSE(reader.more());
  ASSERT_EQ(second.bytes.size(), bytes.size() - chunk);
  EXPECT_TRUE(std::equal(second.bytes.begin(), second.bytes.end(), bytes.begin() + static_cast<long>(chunk)));
}

// A walk that gives back its pieces as it goes, as the scan does: the next
// chunk's pieces are read into the ones it has left, by the thread or by
// the walk, and every byte it looks at is the file's. Each step asks for a
// little past where it stands and checks from there to what it was given.
TEST(ChunkReader, PiecesGivenBackTakeTheNextChunkWithoutDisturbingTheWalk) {
  const size_t chunk = (5u << 20) / 2;
  const Bytes bytes = numbered(4 * chunk + 12345);
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "read ahead" : "in turn");
    fixtures::ScratchDir dir;
    BigFile file;
    ASSERT_EQ(open(file, dir.write("f", bytes)), 0);
    FileCloser closer(file);
    Bytes buffer(chunk);
    ChunkReader reader(file, 0, bytes.size(), buffer, 0, ahead);
    std::vector<std::pair<uint64_t, size_t>> seen;
    while (reader.more()) {
      const uint64_t pos = reader.start();
      uint32_t offset = 0;
      std::optional<ChunkPart> part;
      for (;;) {
        part = reader.fill(offset + 400, {});
        ASSERT_TRUE(part.has_value());
        ASSERT_TRUE(part->whole || part->bytes.size() >= offset + 400u);
        const size_t end = part->bytes.size();
        ASSERT_TRUE(std::equal(part->bytes.begin() + offset, part->bytes.end(),
                               bytes.begin() + static_cast<long>(pos + offset)))
            << "chunk at " << pos << ", bytes " << offset << " to " << end;
        reader.release(offset);
        if (part->whole) break;
        offset = static_cast<uint32_t>(end - 200);  // the walk keeps a little behind what is in
      }
      seen.emplace_back(pos, part->bytes.size());
    }
    const std::vector<std::pair<uint64_t, size_t>> expected{
        {0, chunk}, {chunk, chunk}, {2 * chunk, chunk}, {3 * chunk, chunk}, {4 * chunk, 12345}};
    EXPECT_EQ(seen, expected);
  }
}

// The chunk read ahead may have been read before the cut; it is handed out
// as the cut file holds it.
TEST(ChunkReader, ChunkReadBeforeACutIsHandedOutCut) {
  fixtures::ScratchDir dir;
  const Bytes bytes = numbered(3000);
  const std::string path = dir.write("f", bytes);
  BigFile file;
  ASSERT_EQ(open(file, path), 0);
  FileCloser closer(file);
  Bytes buffer(kChunk);
  ChunkReader reader(file, 0, 3000, buffer);

  reader.start();
  ASSERT_EQ(reader.fill(kChunk, {})->bytes.size(), 1000u);
  reader.release(kChunk);  // the thread may read the next chunk now, before the cut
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
  Bytes buffer(kChunk, 0xAA);
  ChunkReader reader(file, 0, 3000, buffer, 1000);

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
    Bytes buffer(kChunk);
    ChunkReader reader(file, 0, 3000, buffer, 0, ahead);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_TRUE(reader.next(stop.get_token()).bytes.empty());
    EXPECT_FALSE(reader.more());
  }
}

// Left while its thread waits for the walk to give back a piece, and while
// it reads ahead: the thread ends with it.
TEST(ChunkReader, NoThreadOutlivesTheReader) {
  fixtures::ScratchDir dir;
  const size_t size = 8u << 20;
  BigFile file;
  ASSERT_EQ(open(file, dir.write("f", numbered(size))), 0);
  FileCloser closer(file);
  const size_t before = thread_count();
  for (const bool give_back : {false, true}) {
    SCOPED_TRACE(give_back ? "reading ahead" : "waiting");
    Bytes buffer(size / 2);
    {
      ChunkReader reader(file, 0, size, buffer);
      EXPECT_EQ(thread_count(), before);  // nothing is read before the first chunk is asked for
      EXPECT_EQ(reader.next().bytes.size(), size / 2);
      EXPECT_EQ(thread_count(), before + 1);
      if (give_back) reader.release(static_cast<uint32_t>(size / 2));
    }
    EXPECT_EQ(thread_count(), before);
  }
}

}  // namespace
}  // namespace korvane::testing
