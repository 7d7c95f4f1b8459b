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
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "compression/decompression.h"
#include "feed/day_start.h"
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

// logrotate's numbered names for the log before: LOG.1 with
// delaycompress, then LOG.1 compressed.
std::vector<std::string> NumberedPredecessorNames(const std::string& name) {
  std::vector<std::string> names = {name + ".1"};
  for (const std::string_view suffix : CompressedFileSuffixes()) names.push_back(name + ".1" + std::string(suffix));
  return names;
}

// A name of logrotate's rotation by date beside the log, as what follows
// the log's name: "-" and the digits of dateext's "-%Y%m%d" or
// "-%Y%m%d%H", plain or with a compressed file's suffix.
struct DatedName {
  std::string ending;
  std::string day;  // YYYYMMDD
  int hour;         // -1 for a name of the day alone
  size_t kind;      // 0 plain, then the suffixes in their order
};

std::optional<DatedName> ReadDatedName(const std::string& ending) {
  if (ending.size() < 9 || ending[0] != '-') return std::nullopt;
  const size_t digits = std::min(ending.find_first_not_of("0123456789", 1), ending.size()) - 1;
  if (digits != 8 && digits != 10) return std::nullopt;
  const std::string_view rest = std::string_view(ending).substr(1 + digits);
  const std::vector<std::string_view> suffixes = CompressedFileSuffixes();
  size_t kind = 0;
  if (!rest.empty()) {
    const auto suffix = std::find(suffixes.begin(), suffixes.end(), rest);
    if (suffix == suffixes.end()) return std::nullopt;
    kind = static_cast<size_t>(suffix - suffixes.begin()) + 1;
  }
  const int hour = digits == 10 ? (ending[9] - '0') * 10 + (ending[10] - '0') : -1;
  return DatedName{ending, ending.substr(1, 8), hour, kind};
}

// The names of rotation by date beside the log, the newest first: the
// greatest date, and of one date a name with the hour after every hour of
// it and after the name of the day alone, which stands for the day's start.
// Of the same digits, the plain file comes first and then the compressed
// ones in the order of LOG.1's names: a file being compressed is complete
// only in its plain form until the compressor has removed it.
std::vector<std::string> DatedPredecessorNames(const std::string& name) {
  std::vector<DatedName> dated;
  for (const std::string& ending : sysio::NameEndingsBeside(name)) {
    if (auto read = ReadDatedName(ending)) dated.push_back(std::move(*read));
  }
  std::sort(dated.begin(), dated.end(), [](const DatedName& a, const DatedName& b) {
    if (a.day != b.day) return a.day > b.day;
    if (a.hour != b.hour) return a.hour > b.hour;
    return a.kind < b.kind;
  });
  std::vector<std::string> names;
  for (const DatedName& d : dated) names.push_back(name + d.ending);
  return names;
}

using OpenedPredecessor = std::optional<std::pair<std::string, sysio::OpenedLog>>;

// The first of the names that exists, opened; none when none exists, or
// when the first that exists is the log itself (a rotation renamed the log
// between the two opens). One that exists but cannot be opened fails in its
// own name. `done` is set once the search has ended, also without a file.
OpenedPredecessor OpenFirstOf(std::vector<std::string> names, const sysio::OpenedLog* log, bool& done) {
  for (std::string& predecessorName : names) {
    sysio::OpenedLog predecessor;
    int error = 0;
    if (!sysio::OpenLog(predecessorName, predecessor, error)) {
      if (sysio::NoSuchFile(error)) continue;
      throw CannotOpenLog(predecessorName, error);
    }
    done = true;
    if (log != nullptr && sysio::SameFile(predecessor.handle, log->handle)) {
      sysio::CloseHandle(predecessor.handle, error);
      return std::nullopt;
    }
    return std::pair{std::move(predecessorName), predecessor};
  }
  return std::nullopt;
}

// The log's predecessor, opened; none when there is none. The names of
// rotation by date are looked for only where no numbered one exists. log:
// the log as opened, nullptr when it does not exist.
OpenedPredecessor OpenPredecessor(const std::string& name, const sysio::OpenedLog* log) {
  bool done = false;
  OpenedPredecessor numbered = OpenFirstOf(NumberedPredecessorNames(name), log, done);
  if (done) return numbered;
  return OpenFirstOf(DatedPredecessorNames(name), log, done);
}

// The bytes of an opened log that is a plain file, which can be read at any
// offset; none for a pipe, a terminal or compressed data.
std::unique_ptr<LogBytes> PlainFileBytes(const sysio::OpenedLog& log, const std::string& name,
                                         const std::string& programName) {
  if (!log.regular || FileFormat(log.handle, log.start) != CompressionFormat::None) return nullptr;
  return std::make_unique<LogBytes>(log, LogBytes::Start::Plain, CompressionFormat::None, name, programName);
}

// A plain file's lines from `start` on, up to `end`, in blocks that fall
// where a reading from its first byte puts them.
std::unique_ptr<LogBlocks> RangeBlocks(std::unique_ptr<LogBytes> bytes, uint64_t start, uint64_t end,
                                       ByteMarking marking, const TestReading& reading) {
  const uint64_t firstBlock = start - start % kLogBlockSize;
  bytes->ReadRange(firstBlock, end);
  const BlockReading range{.threadFromTheStart = reading.thread == ReadingThread::Always,
                           .threadOnceCompressed = false,
                           .regularFile = true,
                           .startPosition = firstBlock,
                           .linesStartAt = start,
                           .fixedEnd = end};
  return BlocksOf(std::move(bytes), marking, std::clamp<size_t>(reading.pieceSize, 1, kLogPieceSize), range);
}

// The lines of a plain file a day's report needs, to its size now: behind
// the day's start where the file holds one (set), else all of them.
std::unique_ptr<LogBlocks> DayPartOfPlainFile(std::unique_ptr<LogBytes> bytes,
                                              const EndsTheLinesInFront& endsTheLinesInFront, ByteMarking marking,
                                              const TestReading& reading, bool& startFound) {
  const uint64_t size = bytes->FileSize();
  const LogBytes& file = *bytes;
  const std::optional<uint64_t> start = FindDayStart(
      size, std::clamp<size_t>(reading.pieceSize, 1, kLogPieceSize),
      [&file](uint64_t offset, unsigned char* into, size_t count) { return file.ReadAt(offset, into, count); },
      endsTheLinesInFront);
  startFound = start.has_value();
  return RangeBlocks(std::move(bytes), start.value_or(0), size, marking, reading);
}

// A predecessor, or a log alone, for a day's report: a plain file from the
// day's start, anything else from its first byte.
std::unique_ptr<LogBlocks> DayPartOf(const sysio::OpenedLog& log, const std::string& name,
                                     const std::string& programName, const EndsTheLinesInFront& endsTheLinesInFront,
                                     ByteMarking marking, const TestReading& reading) {
  std::unique_ptr<LogBytes> plain = PlainFileBytes(log, name, programName);
  if (!plain) return BlocksOfOpenedLog(log, name, programName, marking, reading);
  bool startFound = false;
  return DayPartOfPlainFile(std::move(plain), endsTheLinesInFront, marking, reading, startFound);
}

}  // namespace

std::unique_ptr<LogBlocks> OpenDayLog(const std::string& name, const std::string& programName, ByteMarking marking,
                                      const EndsTheLinesInFront& endsTheLinesInFront, const TestReading& reading) {
  sysio::OpenedLog log;
  int error = 0;
  if (!sysio::OpenLog(name, log, error)) {
    if (!sysio::NoSuchFile(error)) throw CannotOpenLog(name, error);
    const auto predecessor = OpenPredecessor(name, nullptr);
    if (!predecessor) throw CannotOpenLog(name, error);
    return DayPartOf(predecessor->second, predecessor->first, programName, endsTheLinesInFront, marking, reading);
  }
  std::unique_ptr<LogBlocks> blocks;
  if (std::unique_ptr<LogBytes> plain = PlainFileBytes(log, name, programName)) {
    bool startFound = false;
    blocks = DayPartOfPlainFile(std::move(plain), endsTheLinesInFront, marking, reading, startFound);
    // The day stands wholly in the log: the predecessor is not opened.
    if (startFound) return blocks;
  } else {
    blocks = BlocksOfOpenedLog(log, name, programName, marking, reading);
  }
  const auto predecessor = OpenPredecessor(name, &log);
  if (!predecessor) return blocks;
  const auto& [predecessorName, opened] = *predecessor;
  auto first = DayPartOf(opened, predecessorName, programName, endsTheLinesInFront, marking, reading);
  return JoinLogBlocks(std::move(first), std::move(blocks));
}

std::unique_ptr<LogBlocks> OpenDayLog(const std::string& name, const std::string& programName, ByteMarking marking,
                                      const EndsTheLinesInFront& endsTheLinesInFront) {
  return OpenDayLog(name, programName, marking, endsTheLinesInFront, TestReading{});
}

std::unique_ptr<LogBlocks> DayLogInMemory(std::string_view bytes, const EndsTheLinesInFront& endsTheLinesInFront,
                                          size_t pieceSize) {
  const auto readAt = [bytes](uint64_t offset, unsigned char* into, size_t count) {
    const size_t from = static_cast<size_t>(std::min<uint64_t>(offset, bytes.size()));
    const size_t taken = std::min(count, bytes.size() - from);
    std::memcpy(into, bytes.data() + from, taken);
    return taken;
  };
  return MemoryLogBlocks(bytes, FindDayStart(bytes.size(), pieceSize, readAt, endsTheLinesInFront).value_or(0));
}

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

std::unique_ptr<LogBlocks> OpenLogBlocks(const std::string& name, const std::string& programName, ByteMarking marking) {
  return OpenLogBlocks(name, programName, marking, TestReading{});
}

}  // namespace kolv
