// The order of the run: banner, tables emptied, the log analysed, the report
// target opened, the nodes sorted, the report written and closed. Faults end
// the run with a run-time error line or, for the files themselves, with a
// message on standard error and an exit code of their own.
#include "run/program_run.h"

#include <optional>

#include "analysis/log_analysis.h"
#include "analysis/run_stop.h"
#include "log/log_reader.h"
#include "platform/local_clock.h"
#include "platform/log_source.h"
#include "platform/process.h"
#include "platform/report_file.h"
#include "report/report.h"
#include "report/report_texts.h"
#include "run/report_target.h"

namespace kolv {
namespace {

std::string HexDigits(uint32_t value, int count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(static_cast<size_t>(count), '0');
  for (int i = count - 1; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return text;
}

// The code location named in a run-time error line: a fixed place per error,
// in the segment:offset form of DOS or the flat address form of OS/2.
uint32_t ErrorLocation(int errorNumber) {
  switch (errorNumber) {
    case kMemoryRefusedError: return 0x00010F3A;
    case kFloatOverflowError: return 0x00011C52;
    default: return 0x000104E6;
  }
}

// Everything written to the report, to standard output and to standard
// error, or refused by the system; the report output shares standard output
// when no report file was named. A captured run holds all three in texts,
// the report in reportFile, apart from standard output.
struct RunStreams {
  OutputStream standardOutput;
  OutputStream reportFile;
  OutputStream* report = nullptr;
  ReportFile reportTarget;
  bool captured = false;
  std::string* standardError = nullptr;  // a captured run's
};

void WriteError(RunStreams& streams, const std::string& text) {
  if (streams.captured) {
    *streams.standardError += text;
  } else {
    WriteToStandardError(text);
  }
}

std::string ProgramMessage(const BuildProfile& profile, const std::string& text) {
  return std::string(profile.programName) + ": " + text + "\r\n";
}

std::string UsageHint(const BuildProfile& profile) {
  const std::string name(profile.programName);
  return ProgramMessage(profile, "usage: " + name + " [-LASTDAY] [LOG [REPORT]]; see " + ManualReference(name));
}

// The report name as the program uses it.
std::string ReportTargetName(const BuildProfile& profile, const std::string& reportName) {
  return CutFileName(reportName, profile.reportNameLimit);
}

void OpenReportOutput(RunStreams& streams, const BuildProfile& profile, const std::string& reportName) {
  if (streams.captured) {
    streams.report = &streams.reportFile;
    return;
  }
  if (reportName.empty()) {
    streams.report = &streams.standardOutput;
    return;
  }
  const intptr_t handle = streams.reportTarget.Open(ReportTargetName(profile, reportName));
  streams.reportFile.Open(handle, false, false);
  streams.report = &streams.reportFile;
}

// Flushes the report (and standard output, where it went) and closes a
// report file, which then replaces the target; throws IoFailure when any
// byte of the report was refused, and the previous report stays.
void CloseReportOutput(RunStreams& streams, const std::string& reportName) {
  OutputStream& report = *streams.report;
  bool written = (report.Flush(), !report.Failed());
  int error = report.ErrorNumber();
  if (&report == &streams.reportFile) {
    report.Close();
    if (!written) {
      streams.reportTarget.Abandon();
    } else if (!streams.reportTarget.Commit()) {
      written = false;
      error = streams.reportTarget.ErrorNumber();
    }
  }
  if (!written) {
    const std::string target = reportName.empty() ? std::string("standard output") : QuotedName(reportName);
    throw IoFailure{kExitIoError, "cannot write report to " + target + ": " + SystemErrorText(error)};
  }
}

// The part of the report written when the run stops with a run-time error
// is the report of this run, as far as it got; a report that could not be
// written leaves the previous one.
void EndReportAfterRunError(RunStreams& streams) {
  if (streams.report != &streams.reportFile) return;
  const bool written = (streams.reportFile.Flush(), !streams.reportFile.Failed());
  streams.reportFile.Close();
  if (written) {
    streams.reportTarget.Commit();
  } else {
    streams.reportTarget.Abandon();
  }
}

std::string Banner(const BuildProfile& profile) {
  return "Kolvenath/BINKD " + std::string(profile.label) + " started...\r\n";
}

ReportStyle StyleOf(const BuildProfile& profile) {
  return {std::string(report_texts::kSignaturePrefix) + std::string(profile.label), profile.ties};
}

void StopAfterRunError(RunStreams& streams, const BuildProfile& profile, int errorNumber) {
  EndReportAfterRunError(streams);
  const std::string line = RunErrorLine(profile, errorNumber);
  if (profile.errorLine == ErrorLineStyle::Dos) {
    streams.standardOutput.Write(line);
    streams.standardOutput.Flush();
  } else {
    streams.standardOutput.Flush();
    WriteError(streams, line);
  }
}

// The run after its start: banner, tables emptied, the log analysed, the
// report target opened, the nodes sorted, the report written and closed.
// Gives the exit code.
template <typename OpenLog>
int RunSequence(RunStreams& streams, const BuildProfile& profile, OpenLog openLog, const std::string& shownLogName,
                const std::string& reportName, DayWindow* lastDay) {
  // The banner is complete on its target before the log is opened.
  streams.standardOutput.Write(Banner(profile));
  streams.standardOutput.Flush();
  TrafficFigures figures(profile.nodeSlots, profile.narrowAddressParts);
  try {
    {
      const std::unique_ptr<LogSource> log = openLog();
      LogReader reader(*log, streams.standardOutput);
      AnalyseLog(reader, figures, lastDay);
      const std::string warning = log->Warning();
      if (!warning.empty()) {
        streams.standardOutput.Flush();
        WriteError(streams, ProgramMessage(profile, warning));
      }
    }
    // Banner and progress lines reach their target before the report starts.
    streams.standardOutput.Flush();
    OpenReportOutput(streams, profile, reportName);
    figures.nodes.SortNodes();
    WriteReport(*streams.report, figures, shownLogName, StyleOf(profile));
    CloseReportOutput(streams, reportName);
  } catch (const RunStop& stop) {
    StopAfterRunError(streams, profile, stop.errorNumber);
    return stop.errorNumber;
  } catch (const IoFailure& failure) {
    if (streams.report == &streams.reportFile) {
      streams.reportFile.Close();
      streams.reportTarget.Abandon();
    }
    streams.standardOutput.Flush();
    WriteError(streams, ProgramMessage(profile, failure.message));
    return failure.exitCode;
  }
  streams.standardOutput.Flush();
  if (figures.walksLostToFullTable > 0) {
    WriteError(streams, ProgramMessage(
        profile, std::to_string(figures.walksLostToFullTable) +
                     " calls or file transfers were not counted: the node table is full (" +
                     std::to_string(profile.nodeSlots) + " nodes)"));
    return kExitTableFull;
  }
  return 0;
}

// The run on a log source with every output captured.
template <typename OpenLog>
int RunCaptured(const BuildProfile& profile, OpenLog openLog, std::string_view logName, CapturedRun& run,
                DayWindow* lastDay) {
  RunStreams streams;
  streams.captured = true;
  streams.standardOutput.OpenCapture(&run.standardOutput);
  streams.reportFile.OpenCapture(&run.report);
  streams.standardError = &run.standardError;
  const int exitCode = RunSequence(streams, profile, openLog, std::string(logName), std::string(), lastDay);
  streams.standardOutput.Close();
  streams.reportFile.Close();
  return exitCode;
}

}  // namespace

std::string Parameter(int argc, char** argv, int number) {
  if (number < 1 || number >= argc || argv[number] == nullptr) return {};
  std::string text(argv[number]);
  if (text.size() > kShortStringLength) text.resize(kShortStringLength);
  return text;
}

std::string UpperCased(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string UpperParameterLine(int argc, char** argv) {
  std::string line = " ";
  for (int i = 1; i < argc; ++i) line += UpperCased(Parameter(argc, argv, i)) + ' ';
  if (line.size() > kShortStringLength) line.resize(kShortStringLength);
  return line;
}

bool IsLastDaySwitch(std::string_view parameter) { return UpperCased(parameter) == "-LASTDAY"; }

RunParameters ReadRunParameters(int argc, char** argv) {
  RunParameters parameters;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    std::string parameter = Parameter(argc, argv, i);
    if (IsLastDaySwitch(parameter)) {
      parameters.lastDay = true;
    } else {
      names.push_back(std::move(parameter));
    }
  }
  if (names.size() > 0) parameters.logName = names[0];
  if (names.size() > 1) parameters.reportName = names[1];
  parameters.upperParameters = UpperParameterLine(argc, argv);
  return parameters;
}

std::string RunErrorLine(const BuildProfile& profile, int errorNumber, std::string_view exception) {
  const uint32_t location = ErrorLocation(errorNumber);
  std::string line = "Runtime error ";
  if (profile.errorLine == ErrorLineStyle::Dos) {
    std::string number = std::to_string(errorNumber);
    line += std::string(number.size() < 3 ? 3 - number.size() : 0, '0') + number;
    line += " at " + HexDigits(location >> 16, 4) + ":" + HexDigits(location & 0xFFFF, 4);
  } else {
    line += std::to_string(errorNumber) + " at " + HexDigits(location, 8);
    line += std::string(exception) + " TID=1";
  }
  return line + ".\r\n";
}

int RunProgram(const BuildProfile& profile, int argc, char** argv) {
  // The streams outlive every path out of the run, the interrupt's included.
  static RunStreams streams;
  IgnoreBrokenPipes();
  KeepStandardStreamsBound();
  OpenStandardOutput(streams.standardOutput);
  const std::string interruptLine =
      profile.interruptMessage ? RunErrorLine(profile, kInterruptError, " (Exception C0010003)") : std::string();
  InstallInterruptHandler(streams.standardOutput, streams.reportFile, {profile.interruptExitCode, interruptLine});
  const RunParameters parameters = ReadRunParameters(argc, argv);
  const std::string& logName = parameters.logName;
  const std::string& reportName = parameters.reportName;
  // The run's start, taken once: the window of the last day ends there.
  std::optional<DayWindow> lastDay;
  if (parameters.lastDay) lastDay.emplace(CurrentMoment(), SystemLocalTime);

  // A report must never take the place of the log, of another binkd log or
  // of compressed data: refused before anything is read or written.
  if (!reportName.empty()) {
    const std::string target = ReportTargetName(profile, reportName);
    if (const auto why = WhyNotReplaceable(target, logName)) {
      const std::string shown = DisplayName(target);
      WriteToStandardError(ProgramMessage(profile, "report target '" + shown + "' is not replaced: " + *why));
      return kExitCannotCreateReport;
    }
  }

  const auto openLog = [&] { return OpenLogSource(logName, std::string(profile.programName), MarkLogBytes); };
  const int exitCode =
      RunSequence(streams, profile, openLog, DisplayName(logName), reportName, lastDay ? &*lastDay : nullptr);
  // "--help" and its kind are log names here; whoever typed one is looking
  // for the usage.
  if (exitCode == kExitCannotOpenLog && logName.starts_with('-')) WriteToStandardError(UsageHint(profile));
  return exitCode;
}

int RunOnMemory(const BuildProfile& profile, std::string_view logBytes, std::string_view logName, CapturedRun& run,
                DayWindow* lastDay) {
  return RunCaptured(profile, [&] { return MemoryLogSource(logBytes); }, logName, run, lastDay);
}

int RunOnFile(const BuildProfile& profile, const std::string& logPath, size_t pieceSize, ReadingThread thread,
              std::string_view logName, CapturedRun& run, DayWindow* lastDay) {
  const auto openLog = [&] {
    return OpenLogSource(logPath, std::string(profile.programName), MarkLogBytes, pieceSize, thread);
  };
  return RunCaptured(profile, openLog, logName, run, lastDay);
}

}  // namespace kolv
