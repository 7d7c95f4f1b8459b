// The system's words on Windows: a name is shown in the OEM code page, as a
// console shows it, and cut between whole UTF-8 characters; Windows words
// each error in its own language; the manual is a text beside the programs.
#include <windows.h>

#include "platform/system_texts.h"
#include "platform/windows_internal.h"

namespace kolv {

std::string windows::CutUtf8(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string DisplayName(const std::string& name) { return windows::Oem(name); }

std::string CutFileName(const std::string& name, size_t limit) { return windows::CutUtf8(name, limit); }

std::string SystemErrorText(int errorNumber) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(errorNumber), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return "system error " + std::to_string(errorNumber);
  std::wstring reason(text, length);
  LocalFree(text);
  // The system's texts end in a full stop and a line end; the messages add their own.
  while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' ' ||
                             reason.back() == L'.')) {
    reason.pop_back();
  }
  return windows::Oem(windows::Utf8(reason));
}

// The program's manual as plain text, beside the program in the ZIP:
// kolvos2.txt.
std::string ManualReference(std::string_view programName) { return std::string(programName) + ".txt"; }

std::string_view TextLineEnd() { return "\r\n"; }

std::string_view SystemHelpWord() { return "/?"; }

std::string_view Administrator() { return "an administrator"; }

// The console hands a line read as bytes (ReadFile) over as no bytes at all,
// the end of the input, when the line begins with Ctrl-Z.
std::string_view EndOfTerminalInput() { return "Ctrl-Z at the start of a line, then Enter, ends it"; }

// 7-Zip reads every format the program knows, and writes a damaged or cut
// log's readable part before it stops. Its installer puts 7z.exe in its
// own folder, not on the PATH.
std::string DecompressThenAnalyse(std::string_view /*command*/, const std::string& logName,
                                  std::string_view programName) {
  const std::string log = logName.empty() ? std::string("LOG") : DisplayName(logName);
  const std::string plain = "\"" + log + ".plain\"";
  return "\"C:\\Program Files\\7-Zip\\7z.exe\" x -so \"" + log + "\" > " + plain + " && " +
         std::string(programName) + " " + plain + " REPORT";
}

}  // namespace kolv
