// What the Windows files of the platform layer share: names between the
// UTF-8 that the program keeps and the wide text of the system, and the lock
// that orders the interrupt handler's thread behind every write. No other
// layer includes this (the layer check holds them to that).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kolv::windows {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);
// In the system's OEM code page (866 on a Russian system), as a console shows it.
std::string Oem(std::string_view utf8);
// At most `limit` bytes of UTF-8, never cutting a character in two.
std::string CutUtf8(const std::string& text, size_t limit);

// For the interrupt handler: waits until no write is under way and keeps
// every later one waiting for good.
void HoldEveryWrite();

// The x87 unit's precision control set to 64 bits in the calling thread:
// Windows starts threads at 53 bits.
void UseFullPrecision();

}  // namespace kolv::windows
