// What becomes of the file named as the report target: a file that must not
// be replaced (the log itself, another binkd log, compressed data) is refused
// before the run; a previous report survives a run that fails or is
// interrupted, and keeps its permissions, links and owner when replaced.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/process_runner.h"
#include "support/run_texts.h"

namespace kolv::test {
namespace {

class ReportTarget : public ::testing::TestWithParam<Build> {};

INSTANTIATE_TEST_SUITE_P(Builds, ReportTarget, ::testing::ValuesIn(AllBuilds()),
                         [](const auto& instance) { return BuildName(instance.param); });

const std::string kOldReport = "yesterday's report\r\n";

std::string OneNodeLog() { return ReadFileBytes(DataFile("run/calls_and_transfers.log")); }


struct stat StatOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status;
}

// The names in a folder, so that a left-over temporary file shows.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The report the program writes for the log, to compare with.
std::string CompleteReport(const Build& build, const std::string& log) {
  ScratchDir dir;
  const ProcessResult run = RunProcess(build.program, {log, dir.File("r.txt")});
  EXPECT_EQ(run.exitCode, 0);
  return ReadFileBytes(dir.File("r.txt"));
}

// A log whose first 8 KiB hold no binkd line, so that only the comparison
// of the two files can refuse it as a report target, and nothing that looks
// at the target's bytes.
std::string LogThatOpensWithOtherText() { return LogOfSize(8192, "\r\n") + OneNodeLog(); }

// The message ends in exactly this reason.
void ExpectRefusedBecause(const Build& build, const ProcessResult& run, const std::string& targetName,
                          const std::string& reason) {
  ExpectRefused(build, run, targetName, reason);
  EXPECT_TRUE(EndsWith(run.err, "' is not replaced: " + reason + kMessageLineEnd)) << run.err;
}

TEST_P(ReportTarget, TheLogItselfIsNeverReplaced) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string log = dir.File("binkd.log");
  const std::string logBytes = LogThatOpensWithOtherText();
  WriteFileBytes(log, logBytes);
  ASSERT_EQ(link(log.c_str(), dir.File("hard.txt").c_str()), 0);
  ASSERT_EQ(symlink("binkd.log", dir.File("symbolic.txt").c_str()), 0);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string stdinPath;
  };
  const std::vector<Case> cases = {
      {"the same name", {log, log}, ""},
      {"a hard link", {log, dir.File("hard.txt")}, ""},
      {"a symbolic link", {log, dir.File("symbolic.txt")}, ""},
      {"standard input redirected from it", {"", log}, log},
      {"standard input, target a link", {"", dir.File("hard.txt")}, log},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessOptions options;
    options.stdinPath = c.stdinPath;
    const ProcessResult run = RunProcess(build.program, c.args, options);
    ExpectRefusedBecause(build, run, c.args[1], "it is the log to be analysed");
    EXPECT_EQ(ReadFileBytes(log), logBytes);
    EXPECT_EQ(StatOf(log).st_nlink, 2u);
  }
}

// kolvdos uses the first 79 characters of the report name: a longer name
// whose first 79 characters name the log is refused by kolvdos only.
TEST_P(ReportTarget, TheLogAsTheNameActuallyUsed) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string base = dir.File("");
  ASSERT_LT(base.size(), 70u);
  const std::string log = base + std::string(79 - base.size(), 'a');
  WriteFileBytes(log, OneNodeLog());
  const std::string longer = log + ".txt";
  const ProcessResult run = RunProcess(build.program, {log, longer});
  if (build.reportNameLimit == 79) {
    ExpectRefused(build, run, log, "log");
    EXPECT_FALSE(FileExists(longer));
  } else {
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(StartsWith(ReadFileBytes(longer), ReportHead(log)));
  }
  EXPECT_EQ(ReadFileBytes(log), OneNodeLog());
}

// A binkd line anywhere within the first 4 KiB makes a file a log: real
// logs begin with blank lines, or with half a line left by a rotation.
std::vector<std::pair<std::string, std::string>> BinkdLogHeads() {
  const std::string line = "+ 14 Dec 00:00:02 [4711] BEGIN, binkd/1.1a-115/Linux\n";
  const std::string nearTheEnd = std::string(4094, 'x') + "\n" + line;  // the line starts at byte 4095
  return {
      {"another binkd log, blank marker", "  14 Dec 00:00:02 [4711] BEGIN, binkd/1.1a-112/Linux\n" + line},
      {"another marker and a one-digit day", "? 4 Apr 23:18:21 [1081259096] Can't create\r\n"},
      {"a day after two blanks", "+  3 Mar 10:00:00 [77] call to 2:5020/52@fidonet\r\n"},
      {"a blank first line", "\n" + line},
      {"several blank CR LF lines", "\r\n\r\n\r\n" + line},
      {"a first line cut short", "0:02 [4711] session with 2:5020/52\n" + line},
      {"a long separator line first", std::string(300, '-') + "\r\n" + line},
      {"a line starting at the last byte of the first 4 KiB", nearTheEnd},
      {"a line after a lone CR", "report\r" + line},
  };
}

TEST_P(ReportTarget, ALogOrCompressedDataIsNotReplaced) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string log = dir.File("binkd.log");
  WriteFileBytes(log, OneNodeLog());
  struct Case {
    std::string what;
    std::string bytes;
    std::string reason;
  };
  std::vector<Case> cases = {
      {"gzip data", std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00", 8), "it holds gzip compressed data"},
      {"bzip2 data", "BZh91AY&SY", "it holds bzip2 compressed data"},
      {"xz data", std::string("\xFD" "7zXZ\x00\x00\x04", 8), "it holds xz compressed data"},
      {"zstd data", std::string("\x28\xB5\x2F\xFD\x24\x00", 6), "it holds zstd compressed data"},
  };
  for (const auto& [what, bytes] : BinkdLogHeads()) cases.push_back({what, bytes, "it holds binkd log lines"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = dir.File("target");
    WriteFileBytes(target, c.bytes);
    const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, target.c_str(), longAgo, 0), 0);
    const ProcessResult run = RunProcess(build.program, {log, target});
    ExpectRefusedAsALog(build, run, target, c.reason, build.name + "(1)");
    EXPECT_EQ(ReadFileBytes(target), c.bytes);
    EXPECT_EQ(StatOf(target).st_mtim.tv_sec, 1000000000);
  }
  // Texts close to those forms are reports like any other file, and so is a
  // file whose first binkd line starts past the first 4 KiB.
  const std::vector<std::string> others = {
      "Hello All!\r\n", "+ 14 Dec 00:00:02 4711 BEGIN\r\n", "+ 14 Dez 00:00:02 [4711] BEGIN\r\n",
      "+ 14 Dec 0:00:02 [4711] BEGIN\r\n", "+ 14 Dec 24:00:02 [4711] BEGIN\r\n", "+   3 Mar 10:00:00 [77] x\r\n",
      "BZh", "\x1F", std::string(4095, 'x') + "\n+ 14 Dec 00:00:02 [4711] BEGIN\n"};
  for (const std::string& bytes : others) {
    SCOPED_TRACE(bytes.substr(0, 40));
    const std::string target = dir.File("other");
    WriteFileBytes(target, bytes);
    const ProcessResult run = RunProcess(build.program, {log, target});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(StartsWith(ReadFileBytes(target), ReportHead(log)));
  }
}

// The report a real swapped command line meets: the log as the target, the
// report written before as the log. Nothing may be lost.
TEST_P(ReportTarget, ASwappedCommandLineKeepsALogThatBeginsWithABlankLine) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string log = dir.File("binkd.log");
  const std::string logBytes = "\r\n" + OneNodeLog();
  WriteFileBytes(log, logBytes);
  const std::string report = dir.File("old-report.txt");
  WriteFileBytes(report, CompleteReport(build, log));
  const ProcessResult run = RunProcess(build.program, {report, log});
  ExpectRefusedAsALog(build, run, log, "it holds binkd log lines", build.name + "(1)");
  EXPECT_EQ(ReadFileBytes(log), logBytes);
}

// The target check and the log reader answer "is this compressed data?" by
// one rule: what the reader takes for a format (and then fails to read, for
// these are only beginnings) is refused as that format, and what it reads as
// a plain log is replaced.
TEST_P(ReportTarget, TheTargetCheckAndTheReaderAgreeOnCompressedData) {
  const Build& build = GetParam();
  ScratchDir dir;
  struct Case {
    const char* what;
    std::string bytes;
    const char* format;  // nullptr: a plain text
  };
  const std::vector<Case> cases = {
      {"gzip", std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03junk", 14), "gzip"},
      {"xz", std::string("\xFD" "7zXZ\x00\x00\x04junk", 12), "xz"},
      {"bzip2 with a block", "BZh91AY&SYjunk", "bzip2"},
      {"bzip2, an empty stream", std::string("BZh9\x17\x72\x45\x38\x50\x90junk", 14), "bzip2"},
      {"zstd", std::string("\x28\xB5\x2F\xFD\x24\x00junk", 10), "zstd"},
      {"zstd behind a skippable frame", std::string("\x50\x2A\x4D\x18\x04\x00\x00\x00" "abcd\x28\xB5\x2F\xFD", 16),
       "zstd"},
      {"a text that begins with BZh1", "BZh1 is my report\r\n", nullptr},
      {"a text that begins with BZh", "BZh\r\n", nullptr},
      {"a lone 0x1F", "\x1F\r\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir.File("file");
    WriteFileBytes(file, c.bytes);
    const ProcessResult read = RunProcess(build.program, {file, dir.File("report.txt")});
    WriteFileBytes(dir.File("log"), OneNodeLog());
    const ProcessResult replace = RunProcess(build.program, {dir.File("log"), file});
    if (c.format != nullptr) {
      EXPECT_EQ(read.exitCode, 65) << read.err;
      EXPECT_NE(read.err.find(c.format), std::string::npos) << read.err;
      ExpectRefusedAsALog(build, replace, file, "it holds " + std::string(c.format) + " compressed data",
                          build.name + "(1)");
      EXPECT_EQ(ReadFileBytes(file), c.bytes);
    } else {
      EXPECT_EQ(read.exitCode, 0) << read.err;
      EXPECT_EQ(replace.exitCode, 0) << replace.err;
      EXPECT_TRUE(StartsWith(ReadFileBytes(file), ReportHead(dir.File("log"))));
    }
  }
}

// A replaced report keeps its permission bits, and its owner and group
// where the process may set them (as root). A report with a second link
// is written in place, so that both names show the new report.
TEST_P(ReportTarget, AReplacedReportKeepsItsPermissionsOwnerAndLinks) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string log = dir.File("binkd.log");
  WriteFileBytes(log, OneNodeLog());
  const std::string report = CompleteReport(build, log);

  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0604}, mode_t{0664}}) {
    SCOPED_TRACE(mode);
    const std::string target = dir.File("report.txt");
    WriteFileBytes(target, kOldReport);
    ASSERT_EQ(chmod(target.c_str(), mode), 0);
    const bool root = geteuid() == 0;
    if (root) {
      ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    }
    const ProcessResult run = RunProcess(build.program, {log, target});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(target), report);
    const struct stat status = StatOf(target);
    EXPECT_EQ(status.st_mode & 07777, mode);
    if (root) {
      EXPECT_EQ(status.st_uid, 65534u);
      EXPECT_EQ(status.st_gid, 65534u);
    }
    std::filesystem::remove(target);
  }

  const std::string target = dir.File("linked.txt");
  WriteFileBytes(target, kOldReport);
  ASSERT_EQ(link(target.c_str(), dir.File("second-name.txt").c_str()), 0);
  const ProcessResult run = RunProcess(build.program, {log, target});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(target), report);
  EXPECT_EQ(ReadFileBytes(dir.File("second-name.txt")), report);
  EXPECT_EQ(StatOf(target).st_nlink, 2u);

  // A report reached through a symbolic link replaces the file it points
  // to; the link stays a link.
  WriteFileBytes(dir.File("real.txt"), kOldReport);
  ASSERT_EQ(symlink("real.txt", dir.File("via-link.txt").c_str()), 0);
  const ProcessResult viaLink = RunProcess(build.program, {log, dir.File("via-link.txt")});
  EXPECT_EQ(viaLink.exitCode, 0) << viaLink.err;
  EXPECT_EQ(ReadFileBytes(dir.File("real.txt")), report);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("via-link.txt")));

  // A link that points to no file yet: the report is made where it points.
  ASSERT_EQ(symlink("made.txt", dir.File("dangling.txt").c_str()), 0);
  const ProcessResult viaDangling = RunProcess(build.program, {log, dir.File("dangling.txt")});
  EXPECT_EQ(viaDangling.exitCode, 0) << viaDangling.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("dangling.txt")));
  EXPECT_EQ(ReadFileBytes(dir.File("made.txt")), report);
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"binkd.log", "dangling.txt", "linked.txt", "made.txt",
                                                           "real.txt", "second-name.txt", "via-link.txt"}));
}

// The program run with a limit on the size of the files it may write, and
// SIGXFSZ ignored: a write past the limit then fails with EFBIG.
ProcessResult RunWithFileSizeLimit(const std::string& program, const std::vector<std::string>& args,
                                   const ChildOptions& options, rlim_t limit) {
  struct rlimit previous {};
  getrlimit(RLIMIT_FSIZE, &previous);
  struct sigaction ignore {}, previousAction {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previousAction);
  struct rlimit limited = previous;
  limited.rlim_cur = limit;
  setrlimit(RLIMIT_FSIZE, &limited);
  ChildProcess child(program, args, options);
  setrlimit(RLIMIT_FSIZE, &previous);
  sigaction(SIGXFSZ, &previousAction, nullptr);
  EXPECT_EQ(child.startError(), "");
  return child.Finish();
}

// Cases that need a user other than root: the system lets root write anything.
TEST_P(ReportTarget, PermissionsOfTargetAndFolderDecideAsBefore) {
  const Build& build = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string log = dir.File("binkd.log");
  WriteFileBytes(log, OneNodeLog());
  chmod(log.c_str(), 0644);
  const std::string report = CompleteReport(build, log);
  const std::string bannerAndProgress = Banner(build) + Progress({static_cast<long long>(OneNodeLog().size())});
  auto folder = [&](const std::string& name, mode_t mode) {
    const std::string path = dir.File(name);
    std::filesystem::create_directory(path);
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    return path;
  };
  const std::string program = CopyForOtherUsers(build.program, dir);
  auto runAsOther = [&](const std::string& target) {
    ChildProcess child(program, {log, target}, Unprivileged());
    EXPECT_EQ(child.startError(), "");
    return child.Finish();
  };

  {
    SCOPED_TRACE("a read-only report in a folder open to all");
    const std::string target = folder("open", 0777) + "/report.txt";
    WriteFileBytes(target, kOldReport);
    chmod(target.c_str(), 0444);
    const ProcessResult run = runAsOther(target);
    EXPECT_EQ(run.exitCode, 73);
    EXPECT_EQ(run.out, bannerAndProgress);
    EXPECT_NE(run.err.find(std::strerror(EACCES)), std::string::npos) << run.err;
    EXPECT_EQ(ReadFileBytes(target), kOldReport);
    EXPECT_EQ(NamesIn(dir.File("open")), std::vector<std::string>{"report.txt"});
  }
  {
    SCOPED_TRACE("a writable report in a folder that takes no new file");
    const std::string closed = folder("closed", 0755);
    const std::string target = closed + "/report.txt";
    WriteFileBytes(target, kOldReport);
    chmod(target.c_str(), 0666);
    const ProcessResult run = runAsOther(target);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(target), report);
    EXPECT_EQ(StatOf(target).st_uid, 0u);
  }
  {
    SCOPED_TRACE("another user's report in another user's sticky folder");
    const std::string sticky = folder("sticky", 01777);
    const std::string target = sticky + "/report.txt";
    WriteFileBytes(target, kOldReport);
    chmod(target.c_str(), 0666);
    const ProcessResult run = runAsOther(target);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(target), report);
    EXPECT_EQ(StatOf(target).st_uid, 0u);
    EXPECT_EQ(NamesIn(sticky), std::vector<std::string>{"report.txt"});
  }
  {
    SCOPED_TRACE("the user's own report in another user's sticky folder");
    const std::string sticky = folder("sticky-own", 01777);
    const std::string target = sticky + "/report.txt";
    WriteFileBytes(target, kOldReport);
    ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    // A report of about 180 KB that the size limit stops at 64 KiB: the
    // previous report stays whole.
    const std::string longLog = dir.File("long.log");
    WriteFileBytes(longLog, CallLines(1, 3000));
    chmod(longLog.c_str(), 0644);
    const ProcessResult cut = RunWithFileSizeLimit(program, {longLog, target}, Unprivileged(), 64 * 1024);
    EXPECT_EQ(cut.exitCode, 74) << cut.err;
    EXPECT_NE(cut.err.find(std::strerror(EFBIG)), std::string::npos) << cut.err;
    const std::string kept = ReadFileBytes(target);
    EXPECT_TRUE(kept == kOldReport) << kept.size() << " bytes, beginning " << kept.substr(0, 40);
    EXPECT_EQ(NamesIn(sticky), std::vector<std::string>{"report.txt"});
    // A report that fits is a new file in the previous one's place.
    const ino_t previous = StatOf(target).st_ino;
    const ProcessResult run = runAsOther(target);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(target), report);
    EXPECT_NE(StatOf(target).st_ino, previous);
    EXPECT_EQ(StatOf(target).st_uid, 65534u);
    EXPECT_EQ(NamesIn(sticky), std::vector<std::string>{"report.txt"});
  }
}

// A file system that fills while the report is written: a small tmpfs
// where it can be mounted, otherwise a limit on the size of files the
// program may write (with SIGXFSZ ignored, a write then fails with EFBIG).
class FullFileSystem {
 public:
  explicit FullFileSystem(const std::string& folder) : folder_(folder) {
    if (geteuid() == 0 && mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0) mounted_ = true;
  }
  ~FullFileSystem() {
    if (mounted_) umount(folder_.c_str());
  }
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;

  int ExpectedError() const { return mounted_ ? ENOSPC : EFBIG; }

  // Runs the program with the limit in place, when there is no tmpfs.
  ProcessResult Run(const std::string& program, const std::vector<std::string>& args) {
    if (mounted_) return RunProcess(program, args);
    return RunWithFileSizeLimit(program, args, {}, 64 * 1024);
  }

 private:
  std::string folder_;
  bool mounted_ = false;
};

// A log whose report, of about 180 KB, does not fit the folder "reports"
// on a file system that fills.
struct ReportTooLargeForItsFolder {
  ReportTooLargeForItsFolder() {
    WriteFileBytes(log, CallLines(1, 3000));
    std::filesystem::create_directory(folder);
    full.emplace(folder);
  }

  ScratchDir dir;
  const std::string log = dir.File("binkd.log");
  const std::string folder = dir.File("reports");
  std::optional<FullFileSystem> full;
};

TEST_P(ReportTarget, AFullFileSystemKeepsThePreviousReport) {
  const Build& build = GetParam();
  ReportTooLargeForItsFolder large;
  const std::string& log = large.log;
  const std::string& folder = large.folder;
  FullFileSystem& full = *large.full;
  const std::string small = large.dir.File("small.log");
  WriteFileBytes(small, OneNodeLog());
  const std::string target = folder + "/report.txt";
  WriteFileBytes(target, kOldReport);
  chmod(target.c_str(), 0640);

  const ProcessResult run = full.Run(build.program, {log, target});
  EXPECT_EQ(run.exitCode, 74);
  EXPECT_NE(run.err.find(std::strerror(full.ExpectedError())), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(target), std::string::npos) << run.err;
  EXPECT_EQ(ReadFileBytes(target), kOldReport);
  EXPECT_EQ(StatOf(target).st_mode & 07777, 0640u);
  EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"report.txt"});

  // A new report that does not fit is not left behind either.
  const ProcessResult fresh = full.Run(build.program, {log, folder + "/new.txt"});
  EXPECT_EQ(fresh.exitCode, 74);
  EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"report.txt"});

  // A report that fits replaces the previous one.
  const ProcessResult fits = full.Run(build.program, {small, target});
  EXPECT_EQ(fits.exitCode, 0) << fits.err;
  EXPECT_TRUE(StartsWith(ReadFileBytes(target), ReportHead(small)));
  EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"report.txt"});
}

// A report name of 100 characters: kolvdos opens the file of its first 79,
// kolvos2 the whole name. When the file system fills while the report is
// written, the message names the file opened, and no file is left.
TEST_P(ReportTarget, AFullFileSystemNamesTheReportFileOpened) {
  const Build& build = GetParam();
  ReportTooLargeForItsFolder large;
  std::string name = large.folder + "/";
  ASSERT_LT(name.size(), 70u);
  for (char c = 'a'; name.size() < 100; c = c == 'z' ? 'a' : static_cast<char>(c + 1)) name += c;
  const std::string opened = name.substr(0, build.reportNameLimit);

  const ProcessResult run = large.full->Run(build.program, {large.log, name});
  EXPECT_EQ(run.exitCode, 74);
  EXPECT_EQ(run.err, build.name + ": cannot write report to '" + opened + "': " +
                         std::strerror(large.full->ExpectedError()) + kMessageLineEnd);
  EXPECT_EQ(NamesIn(large.folder), std::vector<std::string>{});
}

// The process of the program started under strace (which may start short
// helpers of its own first): the child whose first argument is the program.
pid_t TraceeOf(pid_t tracer, const std::string& program) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in("/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) + "/children");
    for (pid_t child = 0; in >> child;) {
      std::ifstream command("/proc/" + std::to_string(child) + "/cmdline");
      std::string first;
      if (std::getline(command, first, '\0') && first == program) return child;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

// Runs of the program that strace holds at a system call, or makes fail
// there, on a one-node log with a folder for the report. Skipped where
// strace cannot hold the program.
class ReportTargetUnderStrace : public ReportTarget {
 protected:
  static constexpr const char* kStrace = "/usr/bin/strace";

  void SetUp() override {
    if (const std::string why = WhyStraceCannotHoldTheProgram(GetParam().program, kStrace); !why.empty()) {
      GTEST_SKIP() << why;
    }
    WriteFileBytes(log, OneNodeLog());
    std::filesystem::create_directory(folder);
  }

  // strace's arguments for the program on the log and the target, with the
  // options that say which calls it traces, holds or fails, and the file its
  // trace goes to. Quiet; the leak check of a sanitizer build cannot run
  // under a tracer (the runs without one check for leaks).
  std::vector<std::string> StraceArguments(std::vector<std::string> options, const std::string& target,
                                           const std::string& trace = "/dev/null") const {
    options.insert(options.begin(), {"-qq", "-o", trace});
    options.insert(options.end(), {"-E", "ASAN_OPTIONS=detect_leaks=0", GetParam().program, log, target});
    return options;
  }

  // Which of the program's close calls closes the temporary report.
  int CloseOfTheTemporaryReport(const std::string& target) const;

  // A run whose report failed at its end with the error: 74 and one
  // message naming the target and the error, the previous report kept and
  // nothing else left in the folder.
  void ExpectThePreviousReportKept(const ProcessResult& run, const std::string& target, int error) const {
    const Build& build = GetParam();
    EXPECT_EQ(run.exitCode, 74) << run.err;
    EXPECT_EQ(run.out, Banner(build) + Progress({static_cast<long long>(OneNodeLog().size())}));
    ExpectOneMessageLine(run.err, build, {"cannot write report to '" + target + "'", std::strerror(error)});
    EXPECT_EQ(ReadFileBytes(folder + "/report.txt"), kOldReport);
    EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"report.txt"});
  }

  ScratchDir dir;
  const std::string log = dir.File("binkd.log");
  const std::string folder = dir.File("reports");
};

INSTANTIATE_TEST_SUITE_P(Builds, ReportTargetUnderStrace, ::testing::ValuesIn(AllBuilds()),
                         [](const auto& instance) { return BuildName(instance.param); });

// The rename that puts the complete report in the target's place fails
// (strace makes it fail with the given error): the run ends with 74 and a
// message that names the target and the error, the replacement is removed
// and the previous report, or no file, stays.
TEST_P(ReportTargetUnderStrace, AFailedRenameKeepsThePreviousReport) {
  const std::string previous = folder + "/report.txt";
  const std::pair<int, std::string> errors[] = {{EXDEV, "EXDEV"}, {EIO, "EIO"}};
  for (const auto& [error, errorName] : errors) {
    for (const std::string& target : {previous, folder + "/new.txt"}) {
      SCOPED_TRACE(errorName + ", " + target);
      WriteFileBytes(previous, kOldReport);
      // "?": a system without one of these calls (rename is not on every
      // processor) is no error.
      ChildProcess child(kStrace,
                         StraceArguments({"-f", "-e", "inject=?rename,?renameat,?renameat2:error=" + errorName}, target));
      ASSERT_EQ(child.startError(), "");
      ExpectThePreviousReportKept(child.Finish(), target, error);
    }
  }
}

// The interrupt key while the complete report waits to be synced to disk:
// the report is not kept, the previous one is. strace holds the program at
// the entry of fsync for two seconds; the interrupt comes in that time.
TEST_P(ReportTargetUnderStrace, AnInterruptBeforeTheReportIsCompleteKeepsThePreviousReport) {
  const Build& build = GetParam();
  const std::string target = folder + "/report.txt";
  WriteFileBytes(target, kOldReport);

  ChildProcess child(kStrace,
                     StraceArguments({"-f", "-e", "trace=fsync", "-e", "inject=fsync:delay_enter=2000000"}, target));
  ASSERT_EQ(child.startError(), "");
  const pid_t program = TraceeOf(child.pid(), build.program);
  ASSERT_GT(program, 0);
  if (!WaitUntilBlockedIn(program, SYS_fsync, -1)) {
    const ProcessResult failed = child.Finish();
    if (InCi()) FAIL() << "the program was not seen in fsync: " << failed.err;
    GTEST_SKIP() << "the program was not seen in fsync (strace or /proc not usable): " << failed.err;
  }
  kill(program, SIGINT);
  const ProcessResult run = child.Finish();
  EXPECT_EQ(run.exitCode, build.name == "kolvdos" ? 255 : 217) << run.err;
  EXPECT_EQ(ReadFileBytes(target), kOldReport);
  EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"report.txt"});
}

// A replacement stays private while it is written: it is created with mode
// 0600, and takes the previous report's mode only once complete. strace
// holds the program at the entry of fsync, with the report written out
// but not yet complete; the umask is cleared, so that a more open creation
// mode would show whole.
TEST_P(ReportTargetUnderStrace, AReplacementIsPrivateUntilItIsComplete) {
  const Build& build = GetParam();
  const std::string target = folder + "/report.txt";
  WriteFileBytes(target, kOldReport);
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);

  const mode_t mask = umask(0);
  // The first fsync is the replacement's; the folder's, after the rename,
  // goes unheld.
  ChildProcess child(kStrace, StraceArguments({"-f", "-e", "trace=fsync", "-e", "inject=fsync:delay_enter=2000000:when=1"},
                                              target));
  umask(mask);
  ASSERT_EQ(child.startError(), "");
  const pid_t program = TraceeOf(child.pid(), build.program);
  ASSERT_GT(program, 0);
  if (!WaitUntilBlockedIn(program, SYS_fsync, -1)) {
    const ProcessResult failed = child.Finish();
    if (InCi()) FAIL() << "the program was not seen in fsync: " << failed.err;
    GTEST_SKIP() << "the program was not seen in fsync (strace or /proc not usable): " << failed.err;
  }
  const std::vector<std::string> names = NamesIn(folder);
  ASSERT_EQ(names.size(), 2u);
  ASSERT_EQ(names[1], "report.txt");
  EXPECT_TRUE(StartsWith(names[0], ".kolv-")) << names[0];
  EXPECT_EQ(StatOf(folder + "/" + names[0]).st_mode & 07777, 0600u);
  EXPECT_EQ(ReadFileBytes(target), kOldReport);

  const ProcessResult run = child.Finish();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(target), CompleteReport(build, log));
  EXPECT_EQ(StatOf(target).st_mode & 07777, 0600u);
  EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"report.txt"});
}

// Targets that are no regular files are written directly, as before.
TEST_P(ReportTarget, DevicesPipesAndStandardOutputAreWrittenDirectly) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string log = dir.File("binkd.log");
  WriteFileBytes(log, OneNodeLog());
  const std::string report = CompleteReport(build, log);
  const std::string bannerAndProgress = Banner(build) + Progress({static_cast<long long>(OneNodeLog().size())});

  const ProcessResult toNull = RunProcess(build.program, {log, "/dev/null"});
  EXPECT_EQ(toNull.exitCode, 0) << toNull.err;
  EXPECT_EQ(toNull.out, bannerAndProgress);
  EXPECT_TRUE(S_ISCHR(StatOf("/dev/null").st_mode));

  const std::string fifo = dir.File("report.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ChildProcess child(build.program, {log, fifo});
  ASSERT_EQ(child.startError(), "");
  std::string throughPipe;
  child.Drain(reader, &throughPipe);
  const ProcessResult toFifo = child.Finish();
  EXPECT_EQ(toFifo.exitCode, 0) << toFifo.err;
  EXPECT_EQ(throughPipe, report);
  EXPECT_TRUE(S_ISFIFO(StatOf(fifo).st_mode));

  const ProcessResult toStdout = RunProcess(build.program, {log});
  EXPECT_EQ(toStdout.exitCode, 0);
  EXPECT_EQ(toStdout.out, bannerAndProgress + report);
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"binkd.log", "report.fifo"}));
}

// Run-time error 205 while the report is written ends the program as it is
// defined to: the report as far as it got replaces the previous one. Two
// speeds that each fit the 6-byte real overflow it when added up for the
// mean, after the second node line.
TEST_P(ReportTarget, RunError205WhileWritingKeepsTheReportSoFar) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string log = dir.File("binkd.log");
  WriteFileBytes(log,
                 "+ 15 Mar 07:01:09 [77] sent: a.pkt (5000, 1.7014117e38 CPS, 2:5020/52@fidonet)\r\n"
                 "+ 15 Mar 07:01:10 [77] sent: b.pkt (5000, 1.7014117e38 CPS, 2:5020/53@fidonet)\r\n");
  const std::string target = dir.File("report.txt");
  WriteFileBytes(target, kOldReport);
  const ProcessResult run = RunProcess(build.program, {log, target});
  EXPECT_EQ(run.exitCode, 205);
  const std::string written = ReadFileBytes(target);
  EXPECT_TRUE(StartsWith(written, ReportHead(log))) << written;
  const std::vector<std::string> lines = CrLfLines(written);
  ASSERT_EQ(lines.size(), 8u) << written;
  EXPECT_TRUE(StartsWith(lines[6], " 2:5020/52.0  ")) << lines[6];
  EXPECT_TRUE(StartsWith(lines[7], " 2:5020/53.0  ")) << lines[7];
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"binkd.log", "report.txt"}));
}

// A fresh tmpfs mounted on a new folder while the object lives; unmounted
// when it goes, whether the test passed or failed.
class FreshTmpfs {
 public:
  explicit FreshTmpfs(const std::string& folder) : folder_(folder) {
    std::filesystem::create_directory(folder);
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m,mode=0755") == 0) {
      mounted_ = true;
    } else {
      error_ = errno;
    }
  }
  ~FreshTmpfs() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  FreshTmpfs(const FreshTmpfs&) = delete;
  FreshTmpfs& operator=(const FreshTmpfs&) = delete;

  // Empty when it is mounted; otherwise why not.
  std::string WhyNotMounted() const { return mounted_ ? std::string() : std::strerror(error_); }

 private:
  std::string folder_;
  bool mounted_ = false;
  int error_ = 0;
};

// A file is the log only when both its device and its inode number are the
// log's. Two fresh tmpfs file systems number their first files alike: the
// log on one, the previous report on the other have the same inode number,
// and the report is replaced.
TEST_P(ReportTarget, AReportOnAnotherFileSystemWithTheLogsInodeNumberIsReplaced) {
  const Build& build = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount file systems";
  for (const bool fromStandardInput : {false, true}) {
    SCOPED_TRACE(fromStandardInput ? "the log on standard input" : "the log by name");
    ScratchDir dir;
    const FreshTmpfs logs(dir.File("logs"));
    const FreshTmpfs reports(dir.File("reports"));
    if (const std::string why = logs.WhyNotMounted() + reports.WhyNotMounted(); !why.empty()) {
      GTEST_SKIP() << "no tmpfs can be mounted: " << why;
    }
    const std::string log = dir.File("logs/binkd.log");
    const std::string target = dir.File("reports/report.txt");
    WriteFileBytes(log, OneNodeLog());
    WriteFileBytes(target, kOldReport);
    const struct stat logStatus = StatOf(log);
    const struct stat targetStatus = StatOf(target);
    ASSERT_NE(logStatus.st_dev, targetStatus.st_dev);
    ASSERT_EQ(logStatus.st_ino, targetStatus.st_ino) << "the two file systems numbered their first files apart";

    ProcessOptions options;
    if (fromStandardInput) options.stdinPath = log;
    const ProcessResult run = RunProcess(build.program, {fromStandardInput ? "" : log, target}, options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string report = ReadFileBytes(target);
    EXPECT_TRUE(StartsWith(report, ReportHead(fromStandardInput ? "" : log))) << report;
    EXPECT_TRUE(EndsWith(report, ReportTail(build))) << report;
    EXPECT_EQ(ReadFileBytes(log), OneNodeLog());
  }
}

// Which of the program's close calls, counted from its start as strace
// counts them for "inject=close:when=N", closes the temporary report file:
// found in a traced run of the same command, since the number varies from
// one build to another (a sanitizer's runtime closes files of its own).
// The main thread alone is traced, and writes the report. 0 when the trace
// shows no such close.
int ReportTargetUnderStrace::CloseOfTheTemporaryReport(const std::string& target) const {
  const std::string trace = dir.File("trace.txt");
  ChildProcess child(kStrace, StraceArguments({"-e", "trace=?open,openat,close"}, target, trace));
  EXPECT_EQ(child.startError(), "");
  const ProcessResult run = child.Finish();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::regex temporaryOpened(R"re(^open(at)?\(.*"[^"]*/\.kolv-[0-9a-f]{16}".*\) += (\d+)$)re");
  const std::regex closed(R"(^close\((\d+)\))");
  std::istringstream lines(ReadFileBytes(trace));
  std::smatch match;
  int closes = 0;
  std::string temporary;
  for (std::string line; std::getline(lines, line);) {
    if (temporary.empty() && std::regex_search(line, match, temporaryOpened)) {
      temporary = match[2];
    } else if (std::regex_search(line, match, closed)) {
      ++closes;
      if (!temporary.empty() && match[1] == temporary) return closes;
    }
  }
  return 0;
}

// An error that the system reports only when the temporary report is
// closed (an NFS server, a full quota): the report may be incomplete on
// disk, so it must not replace the previous one. strace makes that one
// close fail with EIO.
TEST_P(ReportTargetUnderStrace, AFailedCloseOfTheReportKeepsThePreviousReport) {
  const std::string previous = folder + "/report.txt";
  for (const std::string& target : {previous, folder + "/new.txt"}) {
    SCOPED_TRACE(target);
    WriteFileBytes(previous, kOldReport);
    const int whichClose = CloseOfTheTemporaryReport(target);
    ASSERT_GT(whichClose, 0) << "the traced run showed no close of a temporary report";
    if (target != previous) std::filesystem::remove(target);
    WriteFileBytes(previous, kOldReport);

    ChildProcess child(kStrace,
                       StraceArguments({"-e", "inject=close:error=EIO:when=" + std::to_string(whichClose)}, target));
    ASSERT_EQ(child.startError(), "");
    ExpectThePreviousReportKept(child.Finish(), target, EIO);
  }
}

}  // namespace
}  // namespace kolv::test
