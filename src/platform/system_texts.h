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
// the manual's text that comes with the program where there are no manual
// pages ("kolvos2.txt").
std::string ManualReference(std::string_view programName);

// The line end of the texts written for this system's own tools to show:
// the help, the version and the program's own messages. "\n", or "\r\n"
// on Windows. The banner, the progress lines, the run-time error line and
// the report keep the classic programs' bytes everywhere.
std::string_view TextLineEnd();

// The word besides "--help" with which this system's users ask a program
// for its usage: "/?" on Windows; empty where there is none.
std::string_view SystemHelpWord();

// Who may read any file on this system, as a message names them: "root",
// or "an administrator" on Windows.
std::string_view Administrator();

// What a user types to end standard input read from a terminal or console,
// in words for a message.
std::string_view EndOfTerminalInput();

// A command line that decompresses a log this build cannot read (or reads
// only in part) and gives the program its bytes: through `command` (zcat,
// xzcat and their kind) into a pipe where the system has such commands; on
// Windows, which has none, through 7-Zip into a plain file that the
// program is then given. logName is empty for a log on standard input.
std::string DecompressThenAnalyse(std::string_view command, const std::string& logName,
                                  std::string_view programName);

}  // namespace kolv
