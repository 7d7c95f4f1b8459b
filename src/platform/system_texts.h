// The system's words in the program's messages and report: a file name as
// this system shows it, its reason for an error, and where its users find
// the manual. One implementation per system (system_texts_posix.cpp,
// system_texts_windows.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kolv {

// A file name as the report's header and the messages show it: as it is on
// POSIX systems; in the OEM code page on Windows, where a console shows the
// report's code page 866 (on a Russian system) in that code page.
std::string DisplayName(const std::string& name);
// The same between single quotes, as messages show a name.
inline std::string QuotedName(const std::string& name) {
  // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) of
  // "'" + DisplayName(name) + "'".
  std::string quoted(1, '\'');
  quoted += DisplayName(name);
  quoted += '\'';
  return quoted;
}

// At most `limit` bytes of a file name, never cutting a character of the
// system's encoding of names in two (UTF-8 on Windows).
std::string CutFileName(const std::string& name, size_t limit);

// The system's reason for the error number it gave.
std::string SystemErrorText(int errorNumber);

// Where a user of this system finds the program's manual: "kolvos2(1)", or
// the text that comes with the program where there are no manual pages.
std::string ManualReference(std::string_view programName);

}  // namespace kolv
