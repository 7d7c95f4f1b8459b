// The help and the version: the texts a user of any command-line program
// expects from "--help" and "--version", in the system's line ends.
#include "run/usage.h"

#include <initializer_list>
#include <string_view>
#include <vector>

#include "compression/decompression.h"
#include "failure/run_ends.h"
#include "platform/system_texts.h"

// The build names the release (cmake/version.cmake).
#ifndef KOLV_RELEASE
#error "KOLV_RELEASE is not defined: build with CMake"
#endif

namespace kolv {
namespace {

// An exit code right-aligned in five columns, two blanks and its meaning.
std::string ExitCodeLine(int code, std::string_view meaning) {
  std::string number = std::to_string(code);
  // The size test comes first because the subtraction is unsigned: a number longer than five
  // characters would wrap to a huge count. Code 0 gets four blanks, and a number of five or more
  // characters gets none.
  return std::string(number.size() < 5 ? 5 - number.size() : 0, ' ') + number + "  " + std::string(meaning);
}

// What this build reads: "plain or gzip", "plain, gzip, xz, bzip2 or zstd".
std::string ReadableForms() {
  // Starting with "plain" keeps the list from being empty, so front() below is valid even when no
  // format can be decompressed.
  std::vector<std::string_view> forms = {"plain"};
  // The views own nothing, so the names that FormatName gives must outlive this function's use of
  // them.
  for (const CompressionFormat format : DecompressibleFormats()) forms.push_back(FormatName(format));
  std::string text(forms.front());
  for (size_t i = 1; i < forms.size(); ++i) {
    // Only the last form is joined by " or ": with three forms, i = 1 gives ", " (2 < 3) and i = 2
    // gives " or ". With "plain" alone the loop does not run.
    text += i + 1 < forms.size() ? ", " : " or ";
    text += forms[i];
  }
  return text;
}

}  // namespace

std::string UsageLine(const BuildProfile& profile) {
  // No line end here, unlike the other two texts: HelpText adds one when it joins its lines.
  return std::string(profile.programName) + " [-LASTDAY] [LOG [REPORT]]";
}

std::string HelpText(const BuildProfile& profile) {
  const std::string name(profile.programName);
  const std::string_view systemHelpWord = SystemHelpWord();
  // The help line pads these words to eight characters, the length of "-LASTDAY", so that the
  // descriptions line up; "--help" alone gets two blanks.
  const std::string helpWords = systemHelpWord.empty() ? "--help" : "--help, " + std::string(systemHelpWord);
  // The profile decides whether an interrupt ends with a run-time error's code or with its own, so
  // the help must make the same choice.
  const std::string interrupted =
      ExitCodeLine(profile.interruptIsRunError ? ExitCodeOf(RunError::Interrupted) : kExitInterrupted,
                   "interrupted (Ctrl-C)");
  // Entries carry no line end, as the loop below adds it. The list must be initialised directly
  // from the braces: that keeps the temporary strings alive as long as the list.
  const std::initializer_list<std::string> lines = {
      "usage: " + UsageLine(profile),
      "       " + name + " --help | --version",
      "Reads the binkd log LOG and writes a traffic report to REPORT: per node",
      "the kilobytes sent and received, the files, the mean speed and the calls,",
      "the totals and a chart by hour; code page 866 text with CR LF line ends.",
      "  LOG       the binkd log: " + ReadableForms() + ";",
      "            \"\" or none: standard input",
      "  REPORT    the report file, replaced only when the report is complete;",
      "            \"\" or none: standard output, after the progress lines",
      "  -LASTDAY  report only yesterday; a named log's rotated LOG.1 is read",
      "            first; any letter case, in any position",
      "  " + helpWords + std::string(helpWords.size() < 8 ? 8 - helpWords.size() : 0, ' ') +
          "  this text; --version: the version",
      "Exit status:",
      ExitCodeLine(kExitComplete, "the report is complete"),
      ExitCodeLine(kExitTableFull,
                   "complete, but the node table (" + std::to_string(profile.nodeSlots) + " nodes) was full"),
      ExitCodeLine(kExitNoLineOfTheDay, "-LASTDAY: no line of yesterday in the log; the report is empty"),
      ExitCodeLine(kExitDataError, "the log is compressed data that cannot be read"),
      ExitCodeLine(kExitCannotOpenLog, "the log cannot be opened"),
      ExitCodeLine(kExitCannotCreateReport, "the report target is refused or cannot be created"),
      ExitCodeLine(kExitIoError, "reading the log or writing the report failed"),
      ExitCodeLine(ExitCodeOf(RunError::MemoryRefused), "run-time error: no memory for a node"),
      ExitCodeLine(ExitCodeOf(RunError::FloatOverflow), "run-time error: a speed too large to keep"),
      interrupted,
      "See " + ManualReference(name) + ".",
  };
  std::string text;
  for (const std::string& line : lines) text += line + std::string(TextLineEnd());
  return text;
}

std::string VersionLine(const BuildProfile& profile) {
  // KOLV_RELEASE must be a string literal, since it is joined to the text before it at compile
  // time.
  return std::string(profile.programName) + " (Kolvenath/BINKD) " KOLV_RELEASE + std::string(TextLineEnd());
}

}  // namespace kolv
