// The log's file services, one implementation per system
// (system_io_posix.cpp, system_io_windows.cpp): the feed layer opens and
// reads the log through them and reads it ahead in a thread of its own.
// What only the platform layer's own files share is in system_io_internal.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kolv::sysio {

// A file descriptor, or a Windows handle.
using Handle = intptr_t;
inline constexpr Handle kNoHandle = -1;

// Bytes read; 0 at the end of the data (also a pipe whose writer has gone);
// -1 with error set when the read failed.
ptrdiff_t ReadSome(Handle handle, void* data, size_t size, int& error);
// Up to size bytes of a file from offset on, without moving its read
// position; as ReadSome otherwise.
ptrdiff_t ReadAt(Handle handle, void* data, size_t size, uint64_t offset, int& error);
// Up to size bytes of a file from offset on, for readers in several threads
// at once; the file's read position is left as the system leaves it. As
// ReadSome otherwise.
ptrdiff_t ReadPieceAt(Handle handle, void* data, size_t size, uint64_t offset, int& error);
// false with error set when the system reports a failure.
bool CloseHandle(Handle handle, int& error);

struct OpenedLog {
  Handle handle = kNoHandle;
  bool own = false;      // opened here, closed when the log is done
  bool regular = false;   // a file with a size, not a pipe or a terminal
  bool terminal = false;  // a terminal (a console), where a person types the log
  uint64_t start = 0;    // read position at the start (standard input)
};
// The named log, read-only, with sharing that lets its writer go on; standard
// input for an empty name. false with error set when it cannot be used.
bool OpenLog(const std::string& name, OpenedLog& log, int& error);
// The error of an OpenLog is that no file has the name.
bool NoSuchFile(int error);
// Two open files are one: a rename between two opens leaves a file itself.
bool SameFile(Handle a, Handle b);
// The size of an open file now; false with error set.
bool FileSize(Handle handle, uint64_t& size, int& error);

// What follows the file name of `path` in the names of the other entries of
// its folder that begin with that name: "-20261108.gz" for the entry
// "binkd-20261108.gz" beside "/var/log/binkd/binkd", so that path followed
// by it names the entry. Names begin alike as the system compares them (on
// Windows, letter case aside). None where the folder cannot be listed.
std::vector<std::string> NameEndingsBeside(const std::string& path);

// The processors this process may run on (at least 1): those the system
// lets it use, which taskset or a job's affinity may narrow.
int UsableProcessors();

// Runs work in a thread of its own that the interrupt key never interrupts;
// false when no thread can be had.
bool StartThread(std::function<void()> work);

}  // namespace kolv::sysio
