// Bytes one thread hands to a thread on another core, which writes into
// them next: a core that still holds the lines of those bytes in its cache
// (it has just read them) makes each of the writer's stores take its line
// back from it first. The writer ran a quarter to a third slower so: the
// inflation of a gzip log behind the analysis, and the threads that cut a
// log into the records that the counting thread reads. Lines dropped from
// every cache once they are read come to the writer from memory instead,
// as fast as lines no other core has read.
#pragma once

#include <cstddef>

namespace kolv {

// Drops the lines that hold the bytes from every cache, where the processor
// lets a program do so (x86-64); elsewhere nothing.
void DropFromCaches(const void* bytes, size_t size);

}  // namespace kolv
