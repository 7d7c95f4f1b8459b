// Reading the log's bytes, plain or decompressed, and the words for what
// goes wrong on the way.
#include "feed/log_bytes.h"

#include <algorithm>

#include "platform/log_access.h"
#include "platform/read_size.h"
#include "platform/system_texts.h"

namespace kolv {
namespace {

// The description is one DescribeLog has already made, so a name comes in quotes; the failure is
// returned for the caller to throw.
IoFailure CannotReadLog(const std::string& description, int error) {
  return IoFailure{kExitIoError, "cannot read log " + description + ": " + SystemErrorText(error)};
}

// The one hint where a permission was refused: the group to join, or that
// the log is no business of this user's.
std::string WhoMayRead(const sysio::OpenRefusal& refusal) {
  if (refusal.readerGroup.empty()) {
    return "the permissions of the log and its folders, or " + std::string(Administrator()) +
           ", decide who may read it";
  }
  const std::string group = "the group " + refusal.readerGroup + " may read it: ";
  // Someone already entered in the group is not told to join it again, only when the membership
  // takes effect.
  if (refusal.memberFromNextLogin) {
    return group + refusal.user + " is a member of it, which takes effect at the next login";
  }
  return group + "join it (adduser " + refusal.user + " " + refusal.readerGroup +
         "), which takes effect at the next login";
}

}  // namespace

std::string DescribeLog(const std::string& name) {
  return name.empty() ? std::string("standard input") : QuotedName(name);
}

// The words come from the refusal's own error, which WhyNotOpened derives from the name and the
// error passed in.
IoFailure CannotOpenLog(const std::string& name, int error) {
  const sysio::OpenRefusal refusal = sysio::WhyNotOpened(name, error);
  std::string message = "cannot open log " + DescribeLog(name) + ": ";
  switch (refusal.cause) {
    case sysio::OpenRefusal::Cause::Directory: message += "it is a directory, not a file"; break;
    case sysio::OpenRefusal::Cause::Permission:
      message += SystemErrorText(refusal.error) + "; " + WhoMayRead(refusal);
      break;
    case sysio::OpenRefusal::Cause::Other: message += SystemErrorText(refusal.error); break;
  }
  return IoFailure{kExitCannotOpenLog, message};
}

// description_ is made from name_, since the parameter has been moved from by then; this relies on
// name_ being declared before description_.
LogBytes::LogBytes(const sysio::OpenedLog& log, Start start, CompressionFormat format, std::string name,
                   std::string programName)
    : handle_(log.handle),
      own_(log.own),
      start_(start),
      format_(format),
      name_(std::move(name)),
      description_(DescribeLog(name_)),
      programName_(std::move(programName)) {}

LogBytes::~LogBytes() {
  int ignored = 0;
  // A handle that is not the log's own stays open for its owner, and a destructor has no way to
  // report a failed close.
  if (own_) sysio::CloseHandle(handle_, ignored);
}

size_t LogBytes::Read(unsigned char* into, size_t capacity) {
  if (start_ == Start::Plain) return ReadInput(into, capacity);
  if (start_ == Start::Undecided) return ReadFirst(into, capacity);
  // A file found compressed at its opening gets its decompressor at the first read, with an empty
  // head because Read has taken no bytes yet. After ReadFirst the decompressor already exists.
  if (!decompressor_) StartDecompressing({});
  return Decompress(into, capacity);
}

uint64_t LogBytes::FileSize() const {
  uint64_t size = 0;
  int error = 0;
  if (!sysio::FileSize(handle_, size, error)) throw CannotReadLog(description_, error);
  return size;
}

std::string LogBytes::Warning() const {
  if (!decompressor_ || !decompressor_->TrailingBytesIgnored()) return {};
  return "log " + description_ + ": decompression OK, trailing garbage ignored";
}

IoFailure LogBytes::Unreadable() const {
  return IoFailure{kExitDataError, "log " + description_ + " is " + std::string(FormatName(format_)) +
                                       "-compressed, and this build cannot read " + std::string(FormatName(format_)) +
                                       " data; decompress it first: " + Suggestion()};
}

// Only notes the range; from must not exceed to, because ReadInput subtracts them unsigned.
void LogBytes::ReadRange(uint64_t from, uint64_t to) {
  ranged_ = true;
  next_ = from;
  end_ = to;
}

// Short reads are continued: if 4096 bytes are asked for and 1000 come, the next read asks for
// 3096 at offset + 1000. No member is changed, which lets several threads call it at once.
size_t LogBytes::ReadAt(uint64_t offset, unsigned char* into, size_t size) const {
  size_t got = 0;
  while (got < size) {
    int error = 0;
    const ptrdiff_t read = sysio::ReadPieceAt(handle_, into + got, size - got, offset + got, error);
    if (read < 0) throw CannotReadLog(description_, error);
    if (read == 0) break;
    got += static_cast<size_t>(read);
  }
  return got;
}

size_t LogBytes::ReadInput(unsigned char* into, size_t capacity) {
  capacity = ReadSizeAt(into, capacity);
  if (ranged_) {
    // The minimum is taken in 64 bits, before the cast could cut a large remainder short. With
    // next_ 8192, end_ 10000 and capacity 4096, 1808 bytes are asked for; once next_ is 10000 the
    // next call asks for none and returns 0, the end.
    const size_t got = ReadAt(next_, into, static_cast<size_t>(std::min<uint64_t>(capacity, end_ - next_)));
    next_ += got;
    return got;
  }
  int error = 0;
  const ptrdiff_t got = sysio::ReadSome(handle_, into, capacity, error);
  if (got < 0) throw CannotReadLog(description_, error);
  return static_cast<size_t>(got);
}

// The first read decides: bytes that may still turn out to begin
// compressed data are completed by further reads first.
size_t LogBytes::ReadFirst(unsigned char* into, size_t capacity) {
  size_t size = ReadInput(into, capacity);
  bool undecided = size > 0;
  while (undecided && size < capacity) {
    format_ = DetectCompression(into, size, undecided);
    if (!undecided) break;
    const size_t more = ReadInput(into + size, capacity - size);
    if (more == 0) break;
    size += more;
  }
  // Looked at once more because a full buffer ends the loop with its last bytes unexamined, and an
  // empty first read never enters it. Whatever format this gives is final, even if still
  // undecided.
  format_ = DetectCompression(into, size, undecided);
  if (format_ == CompressionFormat::None) {
    start_ = Start::Plain;
    return size;
  }
  // From here on Compressed() is true, on which OpenedLogBlocks may hand the reading to its
  // thread.
  start_ = Start::Compressed;
  // The raw bytes already read go along as the head, since a pipe cannot give them again; the
  // decompressed bytes are then written over them in the same buffer.
  StartDecompressing(std::string_view(reinterpret_cast<const char*>(into), size));
  return Decompress(into, capacity);
}

void LogBytes::StartDecompressing(std::string_view head) {
  // A pipe's format is refused here at its first read; a file's was already refused at its
  // opening.
  if (!CanDecompress(format_)) throw Unreadable();
  try {
    // The decompressor fetches its raw bytes from this object through ReadInput, so a range set by
    // ReadRange would bind it too.
    decompressor_ = std::make_unique<Decompressor>(format_, *this, head);
  } catch (const DecompressionFault& fault) {
    throw IoFailure{kExitDataError, FaultMessage(fault)};
  }
}

size_t LogBytes::Decompress(unsigned char* into, size_t capacity) {
  try {
    return decompressor_->Read(into, capacity);
  } catch (const DecompressionFault& fault) {
    throw IoFailure{kExitDataError, FaultMessage(fault)};
  }
}

std::string LogBytes::FaultMessage(const DecompressionFault& fault) const {
  const std::string format(FormatName(format_));
  const std::string detail = fault.detail.empty() ? std::string() : " (" + fault.detail + ")";
  // Each wording starts with a verb, as it follows the log's description: "log standard input is
  // truncated: ...".
  std::string found;
  switch (fault.kind) {
    case DecompressionFault::Kind::Damaged: found = "holds damaged " + format + " data" + detail; break;
    case DecompressionFault::Kind::Truncated: found = "is truncated: its " + format + " data ends early"; break;
    case DecompressionFault::Kind::NoMemory: found = "cannot be decompressed: not enough memory" + detail; break;
  }
  return "log " + description_ + " " + found + "; to analyse what can be read of it: " + Suggestion();
}

std::string LogBytes::Suggestion() const {
  // The command needs the name as given, not the quoted description; it is empty for standard
  // input.
  return DecompressThenAnalyse(DecompressCommand(format_), name_, programName_);
}

}  // namespace kolv
