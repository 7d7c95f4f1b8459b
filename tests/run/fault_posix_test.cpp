// How the built programs end when something goes wrong: a log that cannot be
// opened or read, a report that cannot be created or written, a speed too
// large for the 6-byte real, a full node table and the interrupt key.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/compressed.h"
#include "support/process_runner.h"
#include "support/run_texts.h"

namespace kolv::test {
namespace {

class Fault : public ::testing::TestWithParam<Build> {};

INSTANTIATE_TEST_SUITE_P(Builds, Fault, ::testing::ValuesIn(AllBuilds()),
                         [](const auto& instance) { return BuildName(instance.param); });

std::string ErrorText(int error) { return std::strerror(error); }

std::string OneNodeLog() { return ReadFileBytes(DataFile("run/calls_and_transfers.log")); }
long long OneNodeLogSize() { return static_cast<long long>(OneNodeLog().size()); }

const std::regex kDosRunError205("Runtime error 205 at [0-9A-F]{4}:[0-9A-F]{4}\\.\\r\\n");
const std::regex kOs2RunError205("Runtime error 205 at [0-9A-F]{8} TID=1\\.\\r\\n");
const std::regex kOs2Interrupt("Runtime error 217 at [0-9A-F]{8} \\(Exception C0010003\\) TID=1\\.\\r\\n");

bool IsDos(const Build& build) { return build.name == "kolvdos"; }

// kolvdos ends on the interrupt key with 255 and says nothing; kolvos2 with
// 217 and its run-time error line on standard error.
void ExpectInterrupted(const Build& build, const ProcessResult& run) {
  EXPECT_EQ(run.signal, 0);
  if (IsDos(build)) {
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_EQ(run.exitCode, 217);
    EXPECT_TRUE(std::regex_match(run.err, kOs2Interrupt)) << run.err;
  }
}

TEST_P(Fault, ALogThatCannotBeOpenedEndsWith66AndLeavesTheReportTargetAlone) {
  const Build& build = GetParam();
  struct Case {
    const char* what;
    std::function<std::string(const ScratchDir&)> makeLog;  // gives the log's name
    std::string says;  // after the log's name
    bool withoutRoot;  // root may read any file: this case needs another user
  };
  const std::vector<Case> cases = {
      {"missing file", [](const ScratchDir& dir) { return dir.File("no-such.log"); }, ErrorText(ENOENT), false},
      // What it is, in the words Windows gets too, where it says "access denied".
      {"a directory",
       [](const ScratchDir& dir) {
         std::filesystem::create_directory(dir.File("logdir"));
         return dir.File("logdir");
       },
       "it is a directory, not a file", false},
      {"a directory no one may read",
       [](const ScratchDir& dir) {
         std::filesystem::create_directory(dir.File("closed"));
         chmod(dir.File("closed").c_str(), 0);
         return dir.File("closed");
       },
       "it is a directory, not a file", true},
      // Only its owner (root, or the user who runs the tests) could give
      // the right: no group would help.
      {"no right to read",
       [](const ScratchDir& dir) {
         WriteFileBytes(dir.File("secret.log"), OneNodeLog());
         chmod(dir.File("secret.log").c_str(), 0);
         return dir.File("secret.log");
       },
       ErrorText(EACCES) + "; the permissions of the log and its folders, or root, decide who may read it", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const std::string log = c.makeLog(dir);

    // A target that does not exist is not created; one that exists keeps
    // its bytes and its time of change.
    const std::string existing = dir.File("existing.txt");
    WriteFileBytes(existing, "an older report\r\n");
    chmod(existing.c_str(), 0666);
    const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, existing.c_str(), longAgo, 0), 0);

    for (const std::string& target : {dir.File("new.txt"), existing}) {
      const std::string program = c.withoutRoot ? CopyForOtherUsers(build.program, dir) : build.program;
      ChildProcess child(program, {log, target}, c.withoutRoot ? Unprivileged() : ChildOptions{});
      if (!child.startError().empty()) GTEST_SKIP() << child.startError();
      const ProcessResult run = child.Finish();
      EXPECT_EQ(run.exitCode, 66);
      EXPECT_EQ(run.out, Banner(build));
      EXPECT_EQ(run.err, build.name + ": cannot open log '" + log + "': " + c.says + kMessageLineEnd);
    }
    EXPECT_FALSE(FileExists(dir.File("new.txt")));
    EXPECT_EQ(ReadFileBytes(existing), "an older report\r\n");
    struct stat status {};
    ASSERT_EQ(stat(existing.c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1000000000);
  }
}

// A log that a user may not read: the message names what would let the
// user read it, as the permissions of the file and of the folders on the
// way show it to the user (a folder that may not be searched hides what
// is in it), or says that no group would.
TEST_P(Fault, ALogTheUserMayNotReadSaysWhoMay) {
  const Build& build = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files to other groups";
  // Each look-up's answer is taken before the next one overwrites it.
  auto groupNamed = [](const char* name) {
    const group* entry = getgrnam(name);
    return entry != nullptr ? entry->gr_gid : gid_t{0};
  };
  const gid_t admGroup = groupNamed("adm");
  const gid_t mailGroup = groupNamed("mail");
  ASSERT_TRUE(admGroup != 0 && mailGroup != 0) << "Debian's groups adm and mail";
  const passwd* nobody = getpwuid(65534);
  ASSERT_NE(nobody, nullptr) << "Debian's user nobody";
  const std::string user = nobody->pw_name;
  const gid_t ownGroup = nobody->pw_gid;
  const group* own = getgrgid(ownGroup);
  ASSERT_NE(own, nullptr);
  const std::string ownGroupName = own->gr_name;
  const std::string denied = ErrorText(EACCES) + "; ";
  const std::string join = denied + "the group adm may read it: join it (adduser " + user +
                           " adm), which takes effect at the next login";
  const std::string nobodyKnows = denied + "the permissions of the log and its folders, or root, decide who may read it";
  struct Entry {
    std::string path;  // below the scratch folder; a folder ends in "/"
    mode_t mode;
    gid_t group;
  };
  struct Case {
    const char* what;
    std::vector<Entry> entries;  // the log is the last
    std::string says;            // after the log's name
    unsigned runAs = 65534;      // the group the run is in
  };
  const std::vector<Case> cases = {
      {"the log of a group", {{"binkd", 0640, admGroup}}, join},
      // Debian's binkd: the folder is the group's.
      {"the folder of a group", {{"binkd/", 0750, admGroup}, {"binkd/binkd", 0644, 0}}, join},
      {"both of the group", {{"binkd/", 0750, admGroup}, {"binkd/binkd", 0640, admGroup}}, join},
      {"a relative name, the folder of a group", {{"binkd/", 0750, admGroup}, {"binkd/binkd", 0640, admGroup}}, join},
      {"root's own", {{"binkd", 0640, 0}}, nobodyKnows},
      // The group may read the log, but its members may not search the
      // folder that everyone else may.
      {"the group is shut out of the folder",
       {{"binkd/", 0705, mailGroup}, {"binkd/binkd", 0640, mailGroup}},
       nobodyKnows},
      {"the folder of one group, the log of another",
       {{"binkd/", 0751, admGroup}, {"binkd/binkd", 0640, mailGroup}},
       denied + "the group mail may read it: join it (adduser " + user + " mail), which takes effect at the next login"},
      // The user's own group in the group database, not in this login.
      {"a group the user is in from the next login",
       {{"binkd", 0640, ownGroup}},
       denied + "the group " + ownGroupName + " may read it: " + user +
           " is a member of it, which takes effect at the next login",
       static_cast<unsigned>(admGroup == ownGroup ? mailGroup : admGroup)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string program = CopyForOtherUsers(build.program, dir);
    for (const Entry& entry : c.entries) {
      const std::string path = dir.File(entry.path);
      if (entry.path.back() == '/') {
        ASSERT_TRUE(std::filesystem::create_directory(path));
      } else {
        WriteFileBytes(path, OneNodeLog());
      }
      ASSERT_EQ(chown(path.c_str(), 0, entry.group), 0);
      ASSERT_EQ(chmod(path.c_str(), entry.mode), 0);
    }
    const bool relative = std::string(c.what).starts_with("a relative name");
    const std::string log = relative ? c.entries.back().path : dir.File(c.entries.back().path);
    ChildOptions options = Unprivileged();
    options.group = c.runAs;
    if (relative) options.workDir = dir.path();
    ChildProcess child(program, {log, "/dev/null"}, options);
    ASSERT_EQ(child.startError(), "");
    const ProcessResult run = child.Finish();
    EXPECT_EQ(run.exitCode, 66);
    EXPECT_EQ(run.err, build.name + ": cannot open log '" + log + "': " + c.says + kMessageLineEnd);
  }
}

// Besides the switch and the exact words "--help" and "--version" there are
// no options: "-h" is a log name like any other. But a log name that begins
// with "-" and cannot be opened was most likely meant as an option, so a
// second line points to the usage and the manual; nothing else changes.
TEST_P(Fault, AnOptionLikeLogNameThatCannotBeOpenedPointsToTheUsage) {
  const Build& build = GetParam();
  ScratchDir dir;
  for (const std::string name : {"-h", "--HELP", "--help=x", "-version", "-"}) {
    SCOPED_TRACE(name);
    const ProcessResult run = RunProcess(build.program, {name, "report.txt"}, InDirectory(dir.path()));
    EXPECT_EQ(run.exitCode, 66);
    EXPECT_EQ(run.out, Banner(build));
    const std::string cannotOpen = build.name + ": cannot open log '" + name + "': " + ErrorText(ENOENT) + kMessageLineEnd;
    EXPECT_EQ(run.err, cannotOpen + UsageMessage(build, build.name + "(1)"));
    EXPECT_FALSE(FileExists(dir.File("report.txt")));
  }
  // Any other name that cannot be opened gets the one message alone.
  const ProcessResult plain = RunProcess(build.program, {"help", "report.txt"}, InDirectory(dir.path()));
  EXPECT_EQ(plain.exitCode, 66);
  EXPECT_EQ(plain.err, build.name + ": cannot open log 'help': " + ErrorText(ENOENT) + kMessageLineEnd);
}

TEST_P(Fault, AReadErrorOnTheLogEndsWith74AndWritesNoReport) {
  const Build& build = GetParam();
  ScratchDir dir;
  WriteFileBytes(dir.File("binkd.log"), OneNodeLog());
  // Standard input open on the log for writing only: the open has happened,
  // every read fails.
  const int writeOnly = open(dir.File("binkd.log").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writeOnly, 0);
  for (const bool reportFile : {true, false}) {
    SCOPED_TRACE(reportFile ? "report to a file" : "report to standard output");
    std::vector<std::string> args;
    if (reportFile) args = {"", dir.File("report.txt")};
    ChildProcess child(build.program, args, StdinDescriptor(writeOnly));
    ASSERT_EQ(child.startError(), "");
    const ProcessResult run = child.Finish();
    EXPECT_EQ(run.exitCode, 74);
    EXPECT_TRUE(StartsWith(run.out, Banner(build)));
    EXPECT_EQ(run.out.find("Hello All!"), std::string::npos);
    ExpectOneMessageLine(run.err, build, {ErrorText(EBADF)});
    EXPECT_FALSE(FileExists(dir.File("report.txt")));
  }
  close(writeOnly);
}

TEST_P(Fault, AReportTargetThatCannotBeCreatedEndsWith73AfterTheProgressLines) {
  const Build& build = GetParam();
  ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const std::string log = dir.File("binkd.log");
  WriteFileBytes(log, OneNodeLog());
  chmod(log.c_str(), 0644);
  std::filesystem::create_directory(dir.File("a-directory"));
  std::filesystem::create_directory(dir.File("read-only"));
  chmod(dir.File("read-only").c_str(), 0555);
  struct Case {
    std::string target;
    int error;
    bool withoutRoot;  // root may write anywhere: this case needs another user
  };
  const std::vector<Case> cases = {
      {dir.File("no-such-dir/report.txt"), ENOENT, false},
      {dir.File("a-directory"), EISDIR, false},
      {dir.File("read-only/report.txt"), EACCES, true},
  };
  for (const auto& [target, error, withoutRoot] : cases) {
    SCOPED_TRACE(target);
    const std::string program = withoutRoot ? CopyForOtherUsers(build.program, dir) : build.program;
    ChildProcess child(program, {log, target}, withoutRoot ? Unprivileged() : ChildOptions{});
    if (!child.startError().empty()) GTEST_SKIP() << child.startError();
    const ProcessResult run = child.Finish();
    EXPECT_EQ(run.exitCode, 73);
    EXPECT_EQ(run.out, Banner(build) + Progress({OneNodeLogSize()}));
    ExpectOneMessageLine(run.err, build, {ErrorText(error)});
    EXPECT_FALSE(FileExists(dir.File("no-such-dir")));
    EXPECT_FALSE(FileExists(dir.File("read-only/report.txt")));
  }
}

TEST_P(Fault, AReportThatCannotBeWrittenEndsWith74) {
  const Build& build = GetParam();
  ScratchDir dir;
  // A report of a few hundred bytes, and one of 2000 node lines that is
  // longer than any buffer would hold before the end of the run.
  const std::vector<std::pair<const char*, std::string>> logs = {{"short report", OneNodeLog()},
                                                                 {"long report", CallLines(1, 2000)}};
  for (const auto& [what, bytes] : logs) {
    SCOPED_TRACE(what);
    const std::string log = dir.File("binkd.log");
    WriteFileBytes(log, bytes);
    const std::string bannerAndProgress = Banner(build) + Progress(ProgressOfCrLfLog(static_cast<long long>(bytes.size())));

    const ProcessResult toFile = RunProcess(build.program, {log, "/dev/full"});
    EXPECT_EQ(toFile.exitCode, 74);
    EXPECT_EQ(toFile.out, bannerAndProgress);
    ExpectOneMessageLine(toFile.err, build, {ErrorText(ENOSPC)});

    const ProcessResult toOutput = RunProcess(build.program, {log}, StdoutFile("/dev/full"));
    EXPECT_EQ(toOutput.exitCode, 74);
    ExpectOneMessageLine(toOutput.err, build, {ErrorText(ENOSPC)});
  }
}

// Run-time error 205 while the report is written, to a target that refuses
// its bytes: the run still ends with 205 and its run-time error line, and
// says first that the report as far as it got could not be written.
TEST_P(Fault, ARunErrorWhileWritingToAFullDiskSaysTheReportIsLost) {
  const Build& build = GetParam();
  ScratchDir dir;
  // Two speeds that each fit the 6-byte real overflow it when added up for
  // the mean, after the node lines.
  const std::string log = dir.File("binkd.log");
  const std::string bytes =
      "+ 15 Mar 07:01:09 [77] sent: a.pkt (5000, 1.7014117e38 CPS, 2:5020/52@fidonet)\r\n"
      "+ 15 Mar 07:01:10 [77] sent: b.pkt (5000, 1.7014117e38 CPS, 2:5020/53@fidonet)\r\n";
  WriteFileBytes(log, bytes);
  const std::string bannerAndProgress =
      Banner(build) + Progress(ProgressOfCrLfLog(static_cast<long long>(bytes.size())));
  const std::string lost = build.name + ": cannot write report to '/dev/full': " + ErrorText(ENOSPC) + kMessageLineEnd;
  const ProcessResult run = RunProcess(build.program, {log, "/dev/full"});
  EXPECT_EQ(run.exitCode, 205);
  if (IsDos(build)) {
    EXPECT_EQ(run.err, lost);
    ASSERT_TRUE(StartsWith(run.out, bannerAndProgress)) << run.out;
    EXPECT_TRUE(std::regex_match(run.out.substr(bannerAndProgress.size()), kDosRunError205)) << run.out;
  } else {
    EXPECT_EQ(run.out, bannerAndProgress);
    ASSERT_TRUE(StartsWith(run.err, lost)) << run.err;
    EXPECT_TRUE(std::regex_match(run.err.substr(lost.size()), kOs2RunError205)) << run.err;
  }
}

TEST_P(Fault, ASpeedTooLargeForTheSixByteRealStopsTheRunWithError205) {
  const Build& build = GetParam();
  ScratchDir dir;
  auto expectError205 = [&](const ProcessResult& run, const std::string& bannerAndProgress) {
    EXPECT_EQ(run.exitCode, 205);
    if (IsDos(build)) {
      EXPECT_EQ(run.err, "");
      ASSERT_TRUE(StartsWith(run.out, bannerAndProgress)) << run.out;
      const std::string line = run.out.substr(bannerAndProgress.size());
      EXPECT_TRUE(std::regex_match(line, kDosRunError205)) << line;
    } else {
      EXPECT_EQ(run.out, bannerAndProgress);
      EXPECT_TRUE(std::regex_match(run.err, kOs2RunError205)) << run.err;
    }
  };

  // The analysis stops at the line; the report target is never opened and
  // no line of the report is written anywhere.
  const std::string fixture = DataFile("run/sent_speed_1e39.log");
  const std::string fixtureProgress =
      Banner(build) + Progress({static_cast<long long>(ReadFileBytes(fixture).size())});
  const std::string target = dir.File("report.txt");
  expectError205(RunProcess(build.program, {fixture, target}), fixtureProgress);
  EXPECT_FALSE(FileExists(target));
  expectError205(RunProcess(build.program, {fixture}), fixtureProgress);

  // It stops at once: no block behind the first is read.
  const std::string early = dir.File("early.log");
  WriteFileBytes(early, LogOfSize(10000, "\r\n",
                                  {"+ 15 Mar 07:01:09 [77] sent: big.pkt (5000, 1e39 CPS, 2:5020/52@fidonet)"}));
  expectError205(RunProcess(build.program, {early, target}), Banner(build) + Progress({4096}));
  EXPECT_FALSE(FileExists(target));

  // In a log long enough for every processor to cut it, by name, through a
  // pipe and gzip-compressed, on every processor and on one: the progress
  // lines of the blocks up to the one that holds the byte ending the line,
  // and none behind it, whatever thread cut the line.
  const std::string tooLarge = "+ 15 Mar 07:01:09 [77] sent: big.pkt (5000, 1e39 CPS, 2:5020/52@fidonet)\r\n";
  const std::string longLog = LogOfSize(2000000, "\r\n", kTrafficLines);
  const size_t cut = longLog.find("\r\n", 700000) + 2;
  const std::string stopped = longLog.substr(0, cut) + tooLarge + longLog.substr(cut);
  std::vector<long long> blocks;
  for (size_t block = 0; block <= (cut + tooLarge.size() - 2) / 4096; ++block) {
    blocks.push_back(static_cast<long long>((block + 1) * 4096));
  }
  const std::string stoppedPath = dir.File("stopped.log");
  WriteFileBytes(stoppedPath, stopped);
  const std::string gzipPath = dir.File("stopped.log.gz");
  WriteFileBytes(gzipPath, Compress(AllCompressions().front(), stopped));
  for (const bool oneProcessor : {false, true}) {
    SCOPED_TRACE(oneProcessor ? "on one processor" : "on every processor");
    const OnOneProcessor pin(oneProcessor);
    expectError205(RunProcess(build.program, {stoppedPath, target}), Banner(build) + Progress(blocks));
    expectError205(RunProcess(build.program, {"", target}, StdinBytes(stopped)), Banner(build) + Progress(blocks));
    expectError205(RunProcess(build.program, {gzipPath, target}), Banner(build) + Progress(blocks));
    EXPECT_FALSE(FileExists(target));
  }

  // Around the largest magnitude a 6-byte real holds, (2 - 2^-39) * 2^126:
  // speeds that round to 2^127 or more cannot be stored, smaller ones can.
  const std::vector<std::pair<std::string, int>> speeds = {
      {"1.7014117e38", 0}, {"1.70141183460469231e38", 205}, {"-1e39", 205}, {"-1.7014117e38", 0}};
  for (const auto& [speed, exitCode] : speeds) {
    SCOPED_TRACE(speed);
    const std::string log = dir.File("speed.log");
    WriteFileBytes(log, "+ 15 Mar 07:01:09 [77] sent: a.pkt (5000, " + speed + " CPS, 2:5020/52@fidonet)\r\n");
    const std::string bannerAndProgress = Banner(build) + Progress(ProgressOfCrLfLog(static_cast<long long>(ReadFileBytes(log).size())));
    const ProcessResult run = RunProcess(build.program, {log, target});
    if (exitCode == 205) {
      expectError205(run, bannerAndProgress);
      EXPECT_FALSE(FileExists(target));
    } else {
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.out, bannerAndProgress);
      EXPECT_TRUE(EndsWith(ReadFileBytes(target), ReportTail(build)));
      std::filesystem::remove(target);
    }
  }
}

// The node lines of a report: between the rule under the column header and
// the rule above the totals, separator lines left out.
std::vector<std::string> NodeLines(const std::string& report) {
  const std::vector<std::string> lines = CrLfLines(report);
  std::vector<std::string> nodes;
  int rules = 0;
  for (const auto& line : lines) {
    if (line == kRule) {
      ++rules;
    } else if (rules == 2 && line != std::string(27, ' ') + "---") {
      nodes.push_back(line);
    }
  }
  return nodes;
}

TEST_P(Fault, ANewAddressInAFullNodeTableCountsNothingAndTheRunGoesOn) {
  const Build& build = GetParam();
  ScratchDir dir;
  // 2048 nodes fill the table of kolvdos. Then five walks for three new
  // nodes, then a call and a file for nodes already in the table.
  const std::string log = dir.File("binkd.log");
  const std::string bytes =
      CallLines(1, 2048) +
      "+ 15 Mar 11:00:00 [1] sent: a.pkt (1048576, 500.00 CPS, 1:2/1@fidonet)\r\n"
      "+ 15 Mar 11:00:01 [1] sent: b.pkt (1048576, 500.00 CPS, 1:2/1@fidonet)\r\n"
      "+ 15 Mar 11:00:02 [2] call to 1:2/2@fidonet\r\n"
      "+ 15 Mar 11:00:03 [3] rcvd: c.pkt (1048576, 500.00 CPS, 1:2/3@fidonet)\r\n"
      "+ 15 Mar 11:00:04 [3] rcvd: d.pkt (1048576, 500.00 CPS, 1:2/3@fidonet)\r\n"
      "+ 15 Mar 12:00:00 [7] call to 1:1/7@fidonet\r\n"
      "+ 15 Mar 05:00:00 [8] sent: f.pkt (2048, 1000.00 CPS, 1:1/8@fidonet)\r\n";
  WriteFileBytes(log, bytes);
  const ProcessResult run = RunProcess(build.program, {log, dir.File("report.txt")});
  EXPECT_EQ(run.out, Banner(build) + Progress(ProgressOfCrLfLog(static_cast<long long>(bytes.size()))));
  const std::string report = ReadFileBytes(dir.File("report.txt"));
  EXPECT_TRUE(StartsWith(report, ReportHead(log)));
  EXPECT_TRUE(EndsWith(report, ReportTail(build)));
  const std::vector<std::string> nodes = NodeLines(report);
  const std::vector<std::string> lines = CrLfLines(report);
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };

  if (build.nodeSlots == 2048) {
    EXPECT_EQ(run.exitCode, 1);
    ExpectOneMessageLine(run.err, build, {});
    EXPECT_TRUE(std::regex_search(run.err, std::regex("(^|[^0-9])5([^0-9]|$)"))) << run.err;
    EXPECT_EQ(nodes.size(), 2048u);
    EXPECT_EQ(report.find("1:2/"), std::string::npos);
    // Marker, address in 13 columns, Kb sent and received, files, speed, calls.
    EXPECT_TRUE(has(">" + std::string("1:1/7.0      ") + "       0Kb" + "       0Kb" + "       0" + "        0" + "      2"));
    EXPECT_TRUE(has(" " + std::string("1:1/8.0      ") + "       2Kb" + "       0Kb" + "       1" + "     1000" + "      1"));
    // Nothing of the lost walks in the totals: 2048 bytes sent, none received;
    // the mean speed is 1000 over 2048 nodes, 0.48828125.
    EXPECT_TRUE(has(kSentTotal + "     2Kb"));
    EXPECT_TRUE(has(kReceivedTotal + "     0Kb"));
    EXPECT_TRUE(has(kMeanSpeed + "    0.49 CPS"));
  } else {
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(nodes.size(), 2051u);
    EXPECT_TRUE(has(kSentTotal + "  2050Kb"));
    EXPECT_TRUE(has(kReceivedTotal + "  2048Kb"));
  }
}

// The interrupt key while the program waits for the next bytes of a pipe
// that stays open. Nothing had been written to the report target: it is
// not created.
TEST_P(Fault, InterruptWhileWaitingForStandardInput) {
  const Build& build = GetParam();
  ScratchDir dir;
  {
    SCOPED_TRACE("no byte of the log yet");
    ChildProcess child(build.program, {"", dir.File("report.txt")});
    ASSERT_EQ(child.startError(), "");
    ASSERT_TRUE(child.PumpUntil([&] { return child.out().size() >= Banner(build).size(); }, std::chrono::seconds(10)))
        << child.out();
    child.Signal(SIGINT);
    const ProcessResult run = child.Finish();
    ExpectInterrupted(build, run);
    EXPECT_EQ(run.out, Banner(build));
    EXPECT_FALSE(FileExists(dir.File("report.txt")));
  }
  {
    SCOPED_TRACE("5000 bytes of the log in the pipe");
    // The pipe holds the bytes before the program starts. Once they are all
    // taken and a read waits for more, the first block has been read and
    // handed out.
    const std::string bytes = LogOfSize(5000, "\r\n", kTrafficLines);
    InterruptedRun interrupted;
    ASSERT_NO_FATAL_FAILURE(
        InterruptOnceThePipeIsDrained(build.program, {"", dir.File("report.txt")}, bytes, interrupted));
    if (!interrupted.skipped.empty()) GTEST_SKIP() << interrupted.skipped;
    const ProcessResult& run = interrupted.run;
    ExpectInterrupted(build, run);
    EXPECT_EQ(run.out, Banner(build) + Progress({4096}));
    EXPECT_FALSE(FileExists(dir.File("report.txt")));
  }
}

// The interrupt key while a long log comes through a pipe that stays open,
// once the program has taken every byte and done all it can with them: the
// progress lines are those of every whole block taken, as one reader
// writes them, and no line more; the run ends as on any interrupt. On
// every processor and on one.
TEST_P(Fault, InterruptWhileALongLogWaitsForMore) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string bytes = LogOfSize(1500000 + 5000, "\r\n", kTrafficLines);
  std::vector<long long> blocks;
  for (size_t end = 4096; end <= bytes.size(); end += 4096) blocks.push_back(static_cast<long long>(end));
  const std::string shown = Banner(build) + Progress(blocks);
  for (const bool oneProcessor : {false, true}) {
    SCOPED_TRACE(oneProcessor ? "on one processor" : "on every processor");
    const OnOneProcessor pin(oneProcessor);
    ChildProcess child(build.program, {"", dir.File("report.txt")});
    ASSERT_EQ(child.startError(), "");
    ASSERT_TRUE(FeedUntilTheProgramWaits(child, bytes));
    // The threads that cut the pieces and count them are done with them too.
    ASSERT_TRUE(WaitUntilEveryThreadSleeps(child.pid()));
    child.Signal(SIGINT);
    const ProcessResult run = child.Finish();
    ExpectInterrupted(build, run);
    EXPECT_EQ(run.out, shown);
    EXPECT_FALSE(FileExists(dir.File("report.txt")));
  }
}

// The interrupt key while the report is written to a pipe that nobody
// reads: what the program had written of the report reaches the target,
// each byte once and in order.
TEST_P(Fault, InterruptWhileTheReportIsWrittenKeepsWhatWasWritten) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string log = dir.File("binkd.log");
  const std::string bytes = CallLines(1, 2000);
  WriteFileBytes(log, bytes);
  const ProcessResult complete = RunProcess(build.program, {log, dir.File("complete.txt")});
  ASSERT_EQ(complete.exitCode, 0);
  const std::string fullReport = ReadFileBytes(dir.File("complete.txt"));

  const std::string fifo = dir.File("report.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int capacity = fcntl(reader, F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  // The program has more of the report to write than the pipe takes.
  ASSERT_GT(fullReport.size(), static_cast<size_t>(capacity) + 4096);

  ChildProcess child(build.program, {log, fifo});
  ASSERT_EQ(child.startError(), "");
  if (const std::string why = WhySystemCallsAreHidden(child.pid()); !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(child.PumpUntil([&] { return WaitUntilBlockedIn(child.pid(), SYS_write, -1, std::chrono::milliseconds(1)); },
                              std::chrono::seconds(10)));
  child.Signal(SIGINT);
  std::string written;
  child.Drain(reader, &written);
  const ProcessResult run = child.Finish();
  ExpectInterrupted(build, run);
  EXPECT_EQ(run.out, Banner(build) + Progress(ProgressOfCrLfLog(static_cast<long long>(bytes.size()))));
  EXPECT_GT(written.size(), static_cast<size_t>(capacity));
  EXPECT_EQ(written, fullReport.substr(0, written.size()));
}

}  // namespace
}  // namespace kolv::test
