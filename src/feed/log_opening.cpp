// Opening the log: which files are read, in which order, and how each is
// read. A thread of its own reads a log only where the bytes take work to
// make, as a compressed log's do: their decompression then overlaps the
// analysis. Plain bytes are read in the caller's thread, which then finds
// them in its own core's cache; read ahead on the other core, they cost a
// fifth to a quarter more CPU time and saved at most a tenth of the wall
// time. A pipe or a terminal is read in the caller's thread until its first
// bytes show whether they are compressed; the thread takes over from there
// when they are.
#include "feed/log_opening.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "compression/decompression.h"
#include "feed/log_blocks_internal.h"
#include "feed/log_bytes.h"
#include "feed/log_opening_testing.h"
#include "platform/system_io.h"

namespace kolv {
namespace {

// The format announced by a file's first bytes from `offset` on, read
// without moving the read position. A file that cannot be read here is
// taken as plain: its read reports the error.
CompressionFormat FileFormat(sysio::Handle handle, uint64_t offset) {
  unsigned char head[kLongestMagic];
  int ignored = 0;
  const ptrdiff_t got = sysio::ReadAt(handle, head, sizeof head, offset, ignored);
  bool undecided = false;
  return got > 0 ? DetectCompression(head, static_cast<size_t>(got), undecided) : CompressionFormat::None;
}

// The blocks of an opened log, which they own from here on; name is the
// log's name as given, empty for standard input.
std::unique_ptr<LogBlocks> BlocksOfOpenedLog(const sysio::OpenedLog& log, const std::string& name,
                                             const std::string& programName, ByteMarking marking,
                                             const TestReading& reading) {
  const size_t pieceSize = std::clamp<size_t>(reading.pieceSize, 1, kLogPieceSize);
  auto bytes = [&](LogBytes::Start how, CompressionFormat format) {
    return std::make_unique<LogBytes>(log, how, format, name, programName);
  };
  const bool always = reading.thread == ReadingThread::Always;
  // A pipe's format is known from its first bytes only: they are read here,
  // and a thread of its own reads and decompresses the rest when they show
  // compressed data.
  if (!log.regular) {
    const BlockReading pipe{
        .threadFromTheStart = always, .threadOnceCompressed = true, .regularFile = false, .startPosition = 0};
    return BlocksOf(bytes(LogBytes::Start::Undecided, {}), marking, pieceSize, pipe);
  }
  const CompressionFormat format = FileFormat(log.handle, log.start);
  if (format == CompressionFormat::None) {
    const BlockReading plainFile{
        .threadFromTheStart = always, .threadOnceCompressed = false, .regularFile = true, .startPosition = log.start};
    return BlocksOf(bytes(LogBytes::Start::Plain, {}), marking, pieceSize, plainFile);
  }
  // Decompressed, a file has no size known in advance: it is read like a pipe.
  auto compressed = bytes(LogBytes::Start::Compressed, format);
  if (!CanDecompress(format)) throw compressed->Unreadable();
  const BlockReading compressedFile{
      .threadFromTheStart = true, .threadOnceCompressed = false, .regularFile = false, .startPosition = 0};
  return BlocksOf(std::move(compressed), marking, pieceSize, compressedFile);
}

sysio::OpenedLog OpenOrFail(const std::string& name) {
  sysio::OpenedLog log;
  int error = 0;
  if (!sysio::OpenLog(name, log, error)) throw CannotOpenLog(name, error);
  return log;
}

// logrotate's names for the log before: LOG.1 with delaycompress, then
// LOG.1 compressed.
std::vector<std::string> PredecessorNames(const std::string& name) {
  std::vector<std::string> names = {name + ".1"};
  for (const std::string_view suffix : CompressedFileSuffixes()) names.push_back(name + ".1" + std::string(suffix));
  return names;
}

// The log's predecessor, opened; none when there is none.
std::optional<std::pair<std::string, sysio::OpenedLog>> OpenPredecessor(const std::string& name,
                                                                        const sysio::OpenedLog& log) {
  for (std::string& predecessorName : PredecessorNames(name)) {
    sysio::OpenedLog predecessor;
    int error = 0;
    if (!sysio::OpenLog(predecessorName, predecessor, error)) {
      if (sysio::NoSuchFile(error)) continue;
      throw CannotOpenLog(predecessorName, error);
    }
    if (sysio::SameFile(predecessor.handle, log.handle)) {
      sysio::CloseHandle(predecessor.handle, error);
      return std::nullopt;
    }
    return std::pair{std::move(predecessorName), predecessor};
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<LogBlocks> OpenLogBlocks(const std::string& name, const std::string& programName, ByteMarking marking,
                                         const TestReading& reading) {
  return BlocksOfOpenedLog(OpenOrFail(name), name, programName, marking, reading);
}

std::unique_ptr<LogBlocks> OpenLogAfterPredecessor(const std::string& name, const std::string& programName,
                                                   ByteMarking marking, const TestReading& reading) {
  const sysio::OpenedLog log = OpenOrFail(name);
  std::unique_ptr<LogBlocks> blocks = BlocksOfOpenedLog(log, name, programName, marking, reading);
  const auto predecessor = OpenPredecessor(name, log);
  if (!predecessor) return blocks;
  const auto& [predecessorName, opened] = *predecessor;
  auto first = BlocksOfOpenedLog(opened, predecessorName, programName, marking, reading);
  return JoinLogBlocks(std::move(first), std::move(blocks));
}

std::unique_ptr<LogBlocks> OpenLogBlocks(const std::string& name, const std::string& programName, ByteMarking marking) {
  return OpenLogBlocks(name, programName, marking, TestReading{});
}

std::unique_ptr<LogBlocks> OpenLogAfterPredecessor(const std::string& name, const std::string& programName,
                                                   ByteMarking marking) {
  return OpenLogAfterPredecessor(name, programName, marking, TestReading{});
}

}  // namespace kolv
