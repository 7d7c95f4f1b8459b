// Opening the log: which files are read, in which order, and how each is
// read. Read in blocks by one reader, a log is read by a thread of its own
// only where the bytes take work to make, as a compressed log's do: their
// decompression then overlaps the analysis. Plain bytes are read in the
// caller's thread, which then finds them in its own core's cache; read
// ahead on the other core, they cost a fifth to a quarter more CPU time and
// saved at most a tenth of the wall time. A pipe or a terminal is read in
// the caller's thread until its first bytes show whether they are
// compressed; the thread takes over from there when they are. Cut in
// pieces by several threads, a plain file is read piece by piece by the
// thread that cuts it, into its own core's cache again; a pipe and a
// compressed log by the reading thread, in order.
#include "feed/log_opening.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "compression/decompression.h"
#include "feed/log_blocks_internal.h"
#include "feed/log_bytes.h"
#include "feed/log_opening_testing.h"
#include "feed/log_pieces_internal.h"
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

// An opened log's bytes, and how they come: a pipe's format is known from
// its first bytes only; decompressed, a file has no size known in advance,
// and is read like a pipe.
struct OpenedBytes {
  enum class Kind : uint8_t { Pipe, PlainFile, CompressedFile };
  std::unique_ptr<LogBytes> bytes;
  Kind kind;
};

// name: the log's name as given, empty for standard input.
OpenedBytes BytesOfOpenedLog(const sysio::OpenedLog& log, const std::string& name, const std::string& programName) {
  auto bytes = [&](LogBytes::Start how, CompressionFormat format) {
    return std::make_unique<LogBytes>(log, how, format, name, programName);
  };
  if (!log.regular) return {bytes(LogBytes::Start::Undecided, {}), OpenedBytes::Kind::Pipe};
  const CompressionFormat format = FileFormat(log.handle, log.start);
  if (format == CompressionFormat::None) return {bytes(LogBytes::Start::Plain, {}), OpenedBytes::Kind::PlainFile};
  auto compressed = bytes(LogBytes::Start::Compressed, format);
  if (!CanDecompress(format)) throw compressed->Unreadable();
  return {std::move(compressed), OpenedBytes::Kind::CompressedFile};
}

// The blocks of an opened log, which they own from here on. A pipe's first
// bytes are read in the caller's thread, and a thread of its own reads and
// decompresses the rest when they show compressed data.
std::unique_ptr<LogBlocks> BlocksOfOpenedBytes(OpenedBytes opened, const sysio::OpenedLog& log, ByteMarking marking,
                                               const TestReading& reading) {
  const size_t pieceSize = std::clamp<size_t>(reading.pieceSize, 1, kLogPieceSize);
  const bool always = reading.thread == ReadingThread::Always;
  BlockReading how{};
  switch (opened.kind) {
    case OpenedBytes::Kind::Pipe:
      how = {.threadFromTheStart = always, .threadOnceCompressed = true, .regularFile = false, .startPosition = 0};
      break;
    case OpenedBytes::Kind::PlainFile:
      how = {.threadFromTheStart = always, .threadOnceCompressed = false, .regularFile = true,
             .startPosition = log.start};
      break;
    case OpenedBytes::Kind::CompressedFile:
      how = {.threadFromTheStart = true, .threadOnceCompressed = false, .regularFile = false, .startPosition = 0};
      break;
  }
  return BlocksOf(std::move(opened.bytes), marking, pieceSize, how);
}

std::unique_ptr<LogBlocks> BlocksOfOpenedLog(const sysio::OpenedLog& log, const std::string& name,
                                             const std::string& programName, ByteMarking marking,
                                             const TestReading& reading) {
  return BlocksOfOpenedBytes(BytesOfOpenedLog(log, name, programName), log, marking, reading);
}

// Whether the log is worth cutting in pieces by `threads` threads: not a
// terminal, where a person types it, nor a plain file too small to gain.
bool WorthPieces(const OpenedBytes& opened, const sysio::OpenedLog& log, int threads) {
  if (threads <= 1 || log.terminal) return false;
  if (opened.kind != OpenedBytes::Kind::PlainFile) return true;
  uint64_t size = 0;
  int error = 0;
  return sysio::FileSize(log.handle, size, error) && size >= log.start + kLogWorthPieces;
}

// The pieces of the log's bytes; where no reading thread can be had, the
// bytes stay in `opened`, and no pieces come.
std::unique_ptr<LogPieces> PiecesOfOpenedBytes(OpenedBytes& opened, const sysio::OpenedLog& log, int threads,
                                               size_t pieceSize) {
  if (opened.kind == OpenedBytes::Kind::PlainFile) return FileLogPieces(std::move(opened.bytes), log.start, pieceSize);
  // The reading thread keeps a buffer ahead of each thread that cuts.
  const auto buffers = static_cast<size_t>(threads) + 2;
  auto pieces = StreamLogPieces(std::move(opened.bytes), pieceSize, buffers);
  if (auto* made = std::get_if<std::unique_ptr<LogPieces>>(&pieces)) return std::move(*made);
  opened.bytes = std::move(std::get<std::unique_ptr<LogBytes>>(pieces));
  return nullptr;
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

LogToAnalyse OpenLogToAnalyse(const std::string& name, const std::string& programName, ByteMarking marking,
                              int threads, const TestReading& reading) {
  const sysio::OpenedLog log = OpenOrFail(name);
  OpenedBytes opened = BytesOfOpenedLog(log, name, programName);
  const bool always = reading.cuttingThreads > 0;
  LogToAnalyse toAnalyse;
  if (always || WorthPieces(opened, log, threads)) {
    const size_t pieceSize = std::clamp<size_t>(reading.pieceSize, 1, kLogPieceSize);
    toAnalyse.cuttingThreads = always ? reading.cuttingThreads : threads;
    toAnalyse.pieces = PiecesOfOpenedBytes(opened, log, toAnalyse.cuttingThreads, pieceSize);
  }
  if (!toAnalyse.pieces) toAnalyse.blocks = BlocksOfOpenedBytes(std::move(opened), log, marking, reading);
  return toAnalyse;
}

LogToAnalyse OpenLogToAnalyse(const std::string& name, const std::string& programName, ByteMarking marking,
                              int threads) {
  return OpenLogToAnalyse(name, programName, marking, threads, TestReading{});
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
