// The order of the run: banner, tables emptied, the log analysed, the report
// target opened, the nodes sorted, the report written and closed. Faults end
// the run with a run-time error line or, for the files themselves, with a
// message on standard error and an exit code of their own.
#include "run/program_run.h"

#include <algorithm>
#include <optional>

#include "analysis/log_analysis.h"
#include "analysis/piece_analysis.h"
#include "failure/run_ends.h"
#include "feed/log_blocks.h"
#include "feed/log_bytes.h"
#include "feed/log_opening.h"
#include "feed/log_opening_testing.h"
#include "log/log_reader.h"
#include "platform/local_clock.h"
#include "platform/output_stream_testing.h"
#include "platform/process.h"
#include "platform/system_io.h"
#include "platform/system_texts.h"
#include "report/report.h"
#include "report/report_texts.h"
#include "run/program_run_testing.h"
#include "run/progress_lines.h"
#include "run/report_output.h"
#include "run/report_target.h"
#include "run/run_parameters.h"
#include "run/usage.h"

namespace kolv {
namespace {

std::string HexDigits(uint32_t value, int count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(static_cast<size_t>(count), '0');
  for (int i = count - 1; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return text;
}

// "Runtime error 205 at 0000:0000." (DOS) or "Runtime error 205 at 00000000 TID=1."
// (OS/2), with CR LF, at the error's location, and in the OS/2 form with its
// exception.
std::string RunErrorLine(const BuildProfile& profile, RunError error) {
  const uint32_t location = ErrorLocation(error);
  std::string line = "Runtime error ";
  if (profile.errorLine == ErrorLineStyle::Dos) {
    std::string number = std::to_string(ExitCodeOf(error));
    line += std::string(number.size() < 3 ? 3 - number.size() : 0, '0') + number;
    line += " at " + HexDigits(location >> 16, 4) + ":" + HexDigits(location & 0xFFFF, 4);
  } else {
    line += std::to_string(ExitCodeOf(error)) + " at " + HexDigits(location, 8);
    line += std::string(ErrorException(error)) + " TID=1";
  }
  return line + ".\r\n";
}

// What the interrupt key ends the run with: kolvdos in silence, kolvos2
// with the run-time error of the interrupt.
InterruptReaction InterruptReactionOf(const BuildProfile& profile) {
  if (!profile.interruptIsRunError) return {kExitInterrupted, {}};
  return {ExitCodeOf(RunError::Interrupted), RunErrorLine(profile, RunError::Interrupted)};
}

// What a run writes to. A captured run holds all three in memory, the
// report apart from standard output.
struct RunOutputs {
  OutputStream& standardOutput;
  OutputStream& standardError;
  ReportOutput& report;
};

void WriteError(const RunOutputs& out, const std::string& text) {
  out.standardError.Write(text);
  out.standardError.Flush();
}

// One line of the program's own, ended as this system ends lines (the cron
// mail and the journal show no stray carriage return).
std::string ProgramMessage(const BuildProfile& profile, const std::string& text) {
  return std::string(profile.programName) + ": " + text + std::string(TextLineEnd());
}

std::string UsageHint(const BuildProfile& profile) {
  return ProgramMessage(profile,
                        "usage: " + UsageLine(profile) + "; see " + ManualReference(std::string(profile.programName)));
}

// The help or the version line on standard output, and nothing else.
int Answer(const BuildProfile& profile, Asked asked) {
  OutputStream standardOutput;
  OpenStandardOutput(standardOutput);
  standardOutput.Write(asked == Asked::Help ? HelpText(profile) : VersionLine(profile));
  return standardOutput.Close() ? kExitComplete : kExitIoError;
}

// The report name as the program uses it.
std::string ReportTargetName(const BuildProfile& profile, const std::string& reportName) {
  return CutFileName(reportName, profile.reportNameLimit);
}

std::string Banner(const BuildProfile& profile) {
  return "Kolvenath/BINKD " + std::string(profile.label) + " started...\r\n";
}

ReportStyle StyleOf(const BuildProfile& profile) {
  return {std::string(report_texts::kSignaturePrefix) + std::string(profile.label), profile.ties};
}

// The report as far as it got is the report of this run: it takes the
// target's place like a complete one.
void StopAfterRunError(const RunOutputs& out, const BuildProfile& profile, RunError error) {
  if (const auto unwritten = out.report.Commit()) {
    out.standardOutput.Flush();
    WriteError(out, ProgramMessage(profile, unwritten->message));
  }
  const std::string line = RunErrorLine(profile, error);
  if (profile.errorLine == ErrorLineStyle::Dos) {
    out.standardOutput.Write(line);
    out.standardOutput.Flush();
  } else {
    out.standardOutput.Flush();
    WriteError(out, line);
  }
}

// Which lines a day's report can do without: those in front of a line of
// another day, and that line.
EndsTheLinesInFront LinesInFrontOf(const YesterdayStretch& yesterday) {
  return [&yesterday](std::string_view lineHead) { return yesterday.IsLineOfAnotherDay(lineHead); };
}

// The threads that cut a whole log: every processor the run may use, up
// to the most that gain.
int CuttingThreads() { return std::min(sysio::UsableProcessors(), kMostCuttingThreads); }

// The log as a run reads it (tests: in the pieces and the threads they
// ask for). A day's report of a named log starts in the log's rotated
// predecessor, where the log does not hold the day whole: on the night of a
// rotation, that holds the day. A day's report is read by one reader: of a
// plain log it reads no more than the day from the end. Out of line: the
// run's sequence holds the log's analysis inlined, and the closures of the
// day's opening, inlined there too, moved that code enough to cost a
// whole-log run some percent.
[[gnu::noinline]] LogToAnalyse OpenRunLog(const std::string& logName, const BuildProfile& profile,
                                          const YesterdayStretch* yesterday, const TestReading& reading = {}) {
  const std::string programName(profile.programName);
  if (yesterday != nullptr) {
    LogToAnalyse log;
    log.blocks = logName.empty()
                     ? OpenLogBlocks(logName, programName, MarkLogBytes, reading)
                     : OpenDayLog(logName, programName, MarkLogBytes, LinesInFrontOf(*yesterday), reading);
    return log;
  }
  return OpenLogToAnalyse(logName, programName, MarkLogBytes, CuttingThreads(), reading);
}

// Analyses the log as it is to be read; gives back the blocks the reading
// ended in, for their warnings.
std::unique_ptr<LogBlocks> Analyse(LogToAnalyse log, ProgressSink& progress, TrafficFigures& figures,
                                   YesterdayStretch* yesterday) {
  if (log.pieces) return AnalyseLogInPieces(*log.pieces, progress, figures, log.cuttingThreads);
  LogReader reader(*log.blocks, progress);
  AnalyseLog(reader, figures, yesterday);
  return std::move(log.blocks);
}

// One reader's blocks as a run reads them.
LogToAnalyse InBlocks(std::unique_ptr<LogBlocks> blocks) {
  LogToAnalyse log;
  log.blocks = std::move(blocks);
  return log;
}

// The run after its start: banner, tables emptied, the log analysed, the
// report target opened, the nodes sorted, the report written and closed.
// Gives the exit code.
template <typename OpenLog>
int RunSequence(const RunOutputs& out, const BuildProfile& profile, OpenLog openLog, const std::string& shownLogName,
                YesterdayStretch* yesterday) {
  // The banner is complete on its target before the log is opened.
  out.standardOutput.Write(Banner(profile));
  out.standardOutput.Flush();
  TrafficFigures figures(profile.nodeSlots, profile.narrowAddressParts);
  try {
    {
      LogToAnalyse log = openLog();
      std::unique_ptr<LogBlocks> read;
      {
        // On a terminal the last progress line is ended with the reading,
        // before anything else is shown.
        ProgressLines progress(out.standardOutput);
        read = Analyse(std::move(log), progress, figures, yesterday);
      }
      for (const std::string& warning : read->Warnings()) {
        out.standardOutput.Flush();
        WriteError(out, ProgramMessage(profile, warning));
      }
    }
    // Banner and progress lines reach their target before the report starts.
    out.standardOutput.Flush();
    out.report.Open();
    figures.nodes.SortNodes();
    WriteReport(out.report.Stream(), figures, shownLogName, StyleOf(profile), yesterday ? &yesterday->Day() : nullptr);
    if (const auto unwritten = out.report.Commit()) throw *unwritten;
  } catch (const RunStop& stop) {
    StopAfterRunError(out, profile, stop.error);
    return ExitCodeOf(stop.error);
  } catch (const IoFailure& failure) {
    out.report.Abandon();
    out.standardOutput.Flush();
    WriteError(out, ProgramMessage(profile, failure.message));
    return failure.exitCode;
  }
  out.standardOutput.Flush();
  if (figures.walksLostToFullTable > 0) {
    WriteError(out, ProgramMessage(
        profile, std::to_string(figures.walksLostToFullTable) +
                     " calls or file transfers were not counted: the node table is full (" +
                     std::to_string(profile.nodeSlots) + " nodes)"));
    return kExitTableFull;
  }
  return kExitComplete;
}

// A day's report complete, but for a day the log does not hold: written all
// the same, and said on standard error. Walks are lost to a full table only
// in lines of the day, so a night without its day never ends with that word
// as well. logName: as given, empty for standard input.
[[gnu::noinline]] int EndOfTheDay(int exitCode, const RunOutputs& out, const BuildProfile& profile,
                                  const std::string& logName, const YesterdayStretch* yesterday) {
  if (exitCode != kExitComplete || yesterday == nullptr || yesterday->HoldsTheDay()) return exitCode;
  WriteError(out, ProgramMessage(profile, "no line of " + DayText(yesterday->Day()) + " in log " +
                                              DescribeLog(logName) + ": the report of that day is empty"));
  return kExitNoLineOfTheDay;
}

// The run on a log source with every output captured. openLog is given
// the day's stretch of a day's report, nullptr otherwise.
template <typename OpenLog>
int RunCaptured(const BuildProfile& profile, OpenLog openLog, std::string_view logName, CapturedRun& run,
                const LocalTime* lastDayStart) {
  OutputStream standardOutput;
  OutputStream standardError;
  OutputStream reportStream;
  OutputStreamTesting::OpenCapture(standardOutput, &run.standardOutput);
  OutputStreamTesting::OpenCapture(standardError, &run.standardError);
  OutputStreamTesting::OpenCapture(reportStream, &run.report);
  ReportOutput report(reportStream);
  std::optional<YesterdayStretch> yesterday;
  if (lastDayStart) yesterday.emplace(*lastDayStart);
  YesterdayStretch* const day = yesterday ? &*yesterday : nullptr;
  const RunOutputs out{standardOutput, standardError, report};
  const int exitCode = EndOfTheDay(RunSequence(
                                       out, profile, [&] { return openLog(day); }, std::string(logName), day),
                                   out, profile, std::string(logName), day);
  standardOutput.Close();
  standardError.Close();
  reportStream.Close();
  return exitCode;
}

}  // namespace

int RunProgram(const BuildProfile& profile, int argc, char** argv) {
  IgnoreBrokenPipes();
  KeepStandardStreamsBound();
  const RunParameters parameters = ReadRunParameters(argc, argv);
  if (parameters.asked != Asked::Report) return Answer(profile, parameters.asked);
  const std::string& logName = parameters.logName;
  const std::string& reportName = parameters.reportName;
  // The outputs outlive every path out of the run, the interrupt's included.
  static OutputStream standardOutput;
  static OutputStream standardError;
  static std::optional<ReportOutput> report;
  OpenStandardOutput(standardOutput);
  OpenStandardError(standardError);
  // The report file as opened, written and named in every message.
  const std::string target = ReportTargetName(profile, reportName);
  if (reportName.empty()) {
    report.emplace(standardOutput);
  } else {
    report.emplace(target);
  }
  const RunOutputs out{standardOutput, standardError, *report};
  InstallInterruptHandler(standardOutput, report->OwnStream(), InterruptReactionOf(profile));
  // The run's start, taken once: any run during a day reports the day before.
  std::optional<YesterdayStretch> yesterday;
  if (parameters.lastDay) yesterday.emplace(CurrentLocalTime());

  // A report must never take the place of the log, of another binkd log or
  // of compressed data: refused before anything is read or written.
  if (!reportName.empty()) {
    if (const auto refusal = WhyNotReplaceable(target, logName)) {
      std::string message = "report target " + QuotedName(target) + " is not replaced: " + refusal->reason;
      if (refusal->looksLikeALog) message += "; the log comes first, then the report";
      WriteError(out, ProgramMessage(profile, message));
      if (refusal->looksLikeALog) WriteError(out, UsageHint(profile));
      return kExitCannotCreateReport;
    }
  }

  // A user who started the program without a log in a terminal learns what
  // it waits for.
  if (logName.empty() && StandardInputIsTerminal()) {
    WriteError(out, ProgramMessage(profile, "reading the log from standard input; " +
                                                std::string(EndOfTerminalInput()) + ", Ctrl-C interrupts"));
  }

  YesterdayStretch* const day = yesterday ? &*yesterday : nullptr;
  const auto openLog = [&] { return OpenRunLog(logName, profile, day); };
  const int exitCode =
      EndOfTheDay(RunSequence(out, profile, openLog, DisplayName(logName), day), out, profile, logName, day);
  // "-h" and its kind are log names here; whoever typed one is looking for
  // the usage.
  if (exitCode == kExitCannotOpenLog && logName.starts_with('-')) WriteError(out, UsageHint(profile));
  return exitCode;
}

int RunOnMemory(const BuildProfile& profile, std::string_view logBytes, std::string_view logName, CapturedRun& run,
                const LocalTime* lastDayStart) {
  return RunCaptured(
      profile, [&](const YesterdayStretch*) { return InBlocks(MemoryLogBlocks(logBytes)); }, logName, run,
      lastDayStart);
}

int RunOnMemoryInPieces(const BuildProfile& profile, std::string_view logBytes, std::string_view logName,
                        size_t pieceSize, int threads, CapturedRun& run) {
  const auto openLog = [&](const YesterdayStretch*) {
    LogToAnalyse log;
    log.pieces = MemoryLogPieces(logBytes, pieceSize);
    log.cuttingThreads = threads;
    return log;
  };
  return RunCaptured(profile, openLog, logName, run, nullptr);
}

int RunDayOnMemoryFromTheEnd(const BuildProfile& profile, std::string_view logBytes, std::string_view logName,
                             CapturedRun& run, const LocalTime& lastDayStart, size_t pieceSize) {
  const auto openLog = [&](const YesterdayStretch* yesterday) {
    return InBlocks(DayLogInMemory(logBytes, LinesInFrontOf(*yesterday), pieceSize));
  };
  return RunCaptured(profile, openLog, logName, run, &lastDayStart);
}

int RunOnFile(const BuildProfile& profile, const std::string& logPath, size_t pieceSize, ReadingThread thread,
              std::string_view logName, CapturedRun& run, const LocalTime* lastDayStart) {
  return RunOnFile(profile, logPath, TestReading{.pieceSize = pieceSize, .thread = thread}, logName, run, lastDayStart);
}

int RunOnFile(const BuildProfile& profile, const std::string& logPath, const TestReading& reading,
              std::string_view logName, CapturedRun& run, const LocalTime* lastDayStart) {
  const auto openLog = [&](const YesterdayStretch* yesterday) {
    return OpenRunLog(logPath, profile, yesterday, reading);
  };
  return RunCaptured(profile, openLog, logName, run, lastDayStart);
}

}  // namespace kolv
