// The posting step as a sysop runs it: the package's crontab lines and
// logrotate block, with only their paths changed, write the report under a
// fixed clock and post it with the tree's kolvenath-post through Debian's
// crashwrite; Debian's tosser crashmail tosses the packet into a *.MSG area,
// and the message is read back from its stored form. Every refusal posts
// nothing, and the settings file is read, never run.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixed_clock.h"
#include "support/process_runner.h"
#include "support/run_texts.h"
#include "support/text_lines.h"

namespace kolv::test {
namespace {

namespace fs = std::filesystem;

const std::string kNightly = std::string(KOLV_EXAMPLES_DIR) + "/nightly/";
const std::string kPostingScript = KOLV_POSTING_SCRIPT;

// The settings of these tests.
const std::string kArea = "KOLVENATH.TEST";
const std::string kAddress = "2:5020/9999";
const std::string kOrigin = "Kolvenath test node";
// "Иван Петров" as the settings file holds it (UTF-8), and as it is posted
// (code page 866).
const std::string kSenderUtf8 = "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2";
const std::string kSenderCp866 = "\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2";
// "Трафик", with the Cyrillic р, and "Трафик за ", in code page 866.
const std::string kTraffic = "\x92\xE0\xA0\xE4\xA8\xAA";
const std::string kTrafficFor = kTraffic + " \xA7\xA0 ";
// " за " of the report's third line.
const std::string kForDay = " \xA7\xA0 ";

std::string ShellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ShellWords(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    line += ShellQuoted(word);
  }
  return line;
}

std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The command of the crontab's schedule line (commented out or not) that
// runs the program, without its five time fields.
std::string CronCommand(const std::string& program) {
  static const std::regex entry(R"(^#?\d+\s+\d+\s+\S+\s+\S+\s+\S+\s+(.*)$)");
  std::vector<std::string> commands;
  for (const std::string& line : FileLines(kNightly + "crontab")) {
    std::smatch match;
    if (std::regex_match(line, match, entry) && match[1].str().find("/usr/bin/" + program + " ") != std::string::npos) {
      commands.push_back(match[1]);
    }
  }
  EXPECT_EQ(commands.size(), 1u) << "crontab lines for " << program;
  return commands.empty() ? std::string() : commands[0];
}

// The command of the logrotate block: the line between prerotate and endscript.
std::string PrerotateCommand() {
  const std::vector<std::string> lines = FileLines(kNightly + "logrotate-binkd.fragment");
  std::vector<std::string> commands;
  bool inside = false;
  for (const std::string& line : lines) {
    const std::string text = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
    if (text == "prerotate" || text == "endscript") {
      inside = text == "prerotate";
    } else if (inside) {
      commands.push_back(text);
    }
  }
  EXPECT_EQ(commands.size(), 1u) << "lines of the prerotate block";
  return commands.empty() ? std::string() : commands[0];
}

// The command with each path of the recipe replaced; every absolute path in
// it must be one of them (or /dev/null), so that a path added to the recipe
// is not taken from this machine. Cron would read a % as a line end.
std::string WithPaths(std::string command, const std::vector<std::pair<std::string, std::string>>& paths) {
  static const std::regex absolutePath(R"(/[^\s'"|;&<>{}()]+)");
  for (auto word = std::sregex_iterator(command.begin(), command.end(), absolutePath); word != std::sregex_iterator();
       ++word) {
    bool known = word->str() == "/dev/null";
    for (const auto& [path, replacement] : paths) known = known || word->str() == path;
    EXPECT_TRUE(known) << "the recipe names " << word->str() << ", which the test does not replace";
  }
  EXPECT_EQ(command.find('%'), std::string::npos) << command;
  for (const auto& [path, replacement] : paths) {
    for (size_t at = 0; (at = command.find(path, at)) != std::string::npos; at += replacement.size()) {
      command.replace(at, path.size(), replacement);
    }
  }
  return command;
}

// The report as the message holds it: every line ended by CR alone.
std::string WithCrEnds(const std::string& report) {
  std::string text;
  for (size_t i = 0; i < report.size(); ++i) {
    if (report[i] == '\n') {
      EXPECT_TRUE(i > 0 && report[i - 1] == '\r') << "a line end of the report without its CR, at byte " << i;
      continue;
    }
    text += report[i];
  }
  return text;
}

std::vector<std::string> CrLines(const std::string& text) { return LinesEndedBy(text, "\r"); }

// Where two texts first differ, for a failure message that does not print
// 180 KB.
std::string FirstDifference(const std::string& actual, const std::string& expected) {
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) + ", first difference at byte " +
         std::to_string(at);
}

// A stored message (FTS-0001): sender 36 bytes, receiver 36, subject 72,
// date 20, thirteen 16-bit fields, then the text up to its NUL. A field
// ends at its first NUL.
struct StoredMessage {
  std::string from, to, subject, text;
};

StoredMessage ReadStoredMessage(const std::string& bytes) {
  EXPECT_GT(bytes.size(), 190u);
  const auto field = [&bytes](size_t offset, size_t size) {
    const std::string text = bytes.substr(std::min(offset, bytes.size()), size);
    return text.substr(0, text.find('\0'));
  };
  return {field(0, 36), field(36, 36), field(72, 72), field(190, std::string::npos)};
}

class Posting : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"/usr/bin/crashwrite", "/usr/bin/crashmail"}) {
      if (!FileExists(tool)) GTEST_SKIP() << tool << " is not installed (Debian package crashmail)";
    }
    for (const char* folder : {"log", "spool", "inbound", "area", "bad", "netmail", "outbound"}) {
      fs::create_directory(dir_.File(folder));
    }
  }

  std::string Log() const { return dir_.File("log/binkd"); }
  std::string Report() const { return dir_.File("spool/report.txt"); }
  std::string SettingsFile() const { return dir_.File("post.conf"); }

  std::vector<std::string> Settings() const {
    return {"# The settings of this test.",
            "AREA=" + kArea + "   # the area",
            "FROM_NAME=\"" + kSenderUtf8 + "\"",
            "  FROM_ADDRESS=" + kAddress,
            "",
            "ORIGIN='" + kOrigin + "'",
            "PACKET_DIR=" + dir_.File("inbound")};
  }
  static std::vector<std::string> Without(std::vector<std::string> lines, const std::string& key) {
    std::erase_if(lines, [&key](const std::string& line) { return line.find(key + "=") != std::string::npos; });
    return lines;
  }
  void WriteSettings(const std::vector<std::string>& lines) const {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    WriteFileBytes(SettingsFile(), text);
  }

  // The recipe's paths: the programs of this build (through the emulator of
  // a cross build, with the clock's library), the tree's kolvenath-post, and
  // the log, the report and the settings in the scratch folder.
  std::vector<std::pair<std::string, std::string>> RecipePaths(const std::string& clockLibrary) const {
    return {{"/usr/bin/kolvos2", ShellWords(PreloadedCommand(kOs2Program, clockLibrary))},
            {"/usr/bin/kolvdos", ShellWords(PreloadedCommand(kDosProgram, clockLibrary))},
            {"/usr/bin/kolvenath-post", ShellQuoted(kPostingScript)},
            {"/var/log/binkd/binkd", ShellQuoted(Log())},
            {"/var/spool/ftn/report.txt", ShellQuoted(Report())},
            {"/etc/kolvenath/post.conf", ShellQuoted(SettingsFile())}};
  }

  // The recipe's command as cron (or logrotate) runs it, through /bin/sh
  // with cron's PATH, at a time of Berlin's clock.
  ProcessResult RunRecipe(const std::string& command, const std::string& localTime) const {
    ProcessOptions options = At(localTime);
    const std::string clockLibrary = options.preload;
    options.preload.clear();
    options.environment.push_back("PATH=/usr/bin:/bin");
    options.workDir = dir_.path();
    return RunProcess("/bin/sh", {"-c", WithPaths(command, RecipePaths(clockLibrary))}, options);
  }

  ProcessResult Post(const std::vector<std::string>& args) const {
    ProcessOptions options;
    options.environment = {"PATH=/usr/bin:/bin"};
    options.workDir = dir_.path();
    return RunProcess(kPostingScript, args, options);
  }
  ProcessResult PostReport() const { return Post({"--config", SettingsFile(), Report()}); }

  // Everything in the packet folder, the hidden too.
  std::set<std::string> InboundEntries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.File("inbound"))) names.insert(entry.path().filename().string());
    return names;
  }

  // crashmail tosses the packet folder without security checks into the
  // area, a *.MSG area of this test's configuration; the messages there.
  std::vector<StoredMessage> Toss() const {
    const std::string prefs = dir_.File("crashmail.prefs");
    const auto folder = [this](const char* name) { return "\"" + dir_.File(name) + "\""; };
    WriteFileBytes(prefs, "SYSOP \"Test Sysop\"\n"
                          "LOGFILE " + folder("crashmail.log") + "\nLOGLEVEL 3\n"
                          "INBOUND " + folder("inbound") + "\nOUTBOUND " + folder("outbound") + "\n"
                          "TEMPDIR " + folder("outbound") + "\nCREATEPKTDIR " + folder("outbound") + "\n"
                          "PACKETDIR " + folder("outbound") + "\nSTATSFILE " + folder("crashmail.stats") + "\n"
                          "AKA " + kAddress + "\n"
                          "NETMAIL \"NETMAIL\" " + kAddress + " MSG " + folder("netmail") + "\n"
                          "AREA \"BAD\" " + kAddress + " MSG " + folder("bad") + "\n"
                          "AREA \"" + kArea + "\" " + kAddress + " MSG " + folder("area") + "\n");
    const ProcessResult tossed =
        RunProcess("/usr/bin/crashmail", {"SETTINGS", prefs, "TOSSDIR", dir_.File("inbound"), "NOSECURITY"});
    EXPECT_EQ(tossed.exitCode, 0) << tossed.out << tossed.err;
    EXPECT_TRUE(fs::is_empty(dir_.File("bad"))) << "a message in BAD: " << ReadFileBytes(dir_.File("crashmail.log"));
    EXPECT_TRUE(fs::is_empty(dir_.File("netmail")));
    EXPECT_TRUE(InboundEntries().empty()) << "a packet left untossed";
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir_.File("area"))) files.insert(entry.path().string());
    std::vector<StoredMessage> messages;
    for (const std::string& file : files) messages.push_back(ReadStoredMessage(ReadFileBytes(file)));
    return messages;
  }

  ScratchDir dir_;
};

// The message of a report: from the sender of the settings to All, with the
// subject; its text crashwrite's MSGID kludge (the sender's address), the
// code page kludge, the report with CR ends and every other byte kept, the
// tear line, the origin line with the address, and the tosser's kludges.
void ExpectPosted(const StoredMessage& message, const std::string& report, const std::string& subject,
                  const std::string& sender = kSenderCp866, const std::string& origin = kOrigin) {
  EXPECT_EQ(message.from, sender);
  EXPECT_EQ(message.to, "All");
  EXPECT_EQ(message.subject, subject);
  const std::string msgid = "\x01MSGID: " + kAddress + ".0 ";
  ASSERT_EQ(message.text.substr(0, msgid.size()), msgid);
  const size_t afterMsgid = message.text.find('\r') + 1;
  const std::string body = "\x01" "CHRS: CP866 2\r" + WithCrEnds(report);
  const std::string posted = message.text.substr(afterMsgid, body.size());
  EXPECT_TRUE(posted == body) << FirstDifference(posted, body);
  const std::vector<std::string> tail = CrLines(message.text.substr(std::min(afterMsgid + body.size(), message.text.size())));
  ASSERT_GE(tail.size(), 2u);
  EXPECT_EQ(tail[0].substr(0, 4), "--- ");
  EXPECT_EQ(tail[1], " * Origin: " + origin + " (" + kAddress + ".0)");
  for (size_t i = 2; i < tail.size(); ++i) EXPECT_EQ(tail[i].substr(0, 1), "\x01") << tail[i];
}

std::string ThirdLine(const std::string& report) {
  const std::vector<std::string> lines = CrLfLines(report);
  return lines.size() > 2 ? lines[2] : std::string();
}

// A small text in the report's form: the night before's report, and the
// report of the tests of the posting step alone.
const std::string kSmallReport = "Hello All!\r\n\r\n" + kAnalysisOf + "binkd" + kForDay + "03.01.2027\r\n";

// The spring fixture of the -LASTDAY tests: 29 Mar 2026 is yesterday for
// a run on 30 Mar, with three nodes and a chart.
const std::string kSpringLog = DataFile("run/last_day_2026_03_28_to_30.log");

class CronPosting : public Posting, public ::testing::WithParamInterface<Build> {
 protected:
  void SetUp() override {
    Posting::SetUp();
    if (IsSkipped()) return;
    const std::string missing = FixedClockMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
  }
  // The failed step's exit status, as the line puts it into the mail.
  static std::string Mail(const ProcessResult& run) { return run.out + run.err; }
};

INSTANTIATE_TEST_SUITE_P(Builds, CronPosting, ::testing::ValuesIn(AllBuilds()),
                         [](const auto& instance) { return BuildName(instance.param); });

TEST_P(CronPosting, TheLinePostsYesterdaysReport) {
  const Build& build = GetParam();
  fs::copy_file(kSpringLog, Log());
  WriteSettings(Settings());
  const ProcessResult run = RunRecipe(CronCommand(build.name), "2026-03-30 00:05:00");
  // A run that went well mails nothing.
  EXPECT_EQ(Mail(run), "");
  if (build.name == "kolvos2") {
    EXPECT_EQ(run.exitCode, 0);
  }
  const std::string report = ReadFileBytes(Report());
  EXPECT_EQ(ThirdLine(report), kAnalysisOf + Log() + kForDay + "29.03.2026");
  const std::set<std::string> packets = InboundEntries();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_TRUE(std::regex_match(*packets.begin(), std::regex("[0-9a-f]{8}\\.pkt"))) << *packets.begin();
  const std::vector<StoredMessage> messages = Toss();
  ASSERT_EQ(messages.size(), 1u);
  ExpectPosted(messages[0], report, kTrafficFor + "29.03.2026");
}

TEST_P(CronPosting, AFailedReportPostsNothing) {
  WriteSettings(Settings());
  // No log: the program ends with 66 and leaves the night before's report
  // as it was; the posting step does not run.
  WriteFileBytes(Report(), kSmallReport);
  const ProcessResult run = RunRecipe(CronCommand(GetParam().name), "2026-03-30 00:05:00");
  EXPECT_NE(Mail(run).find("exit status 66\n"), std::string::npos) << Mail(run);
  EXPECT_EQ(ReadFileBytes(Report()), kSmallReport);
  EXPECT_TRUE(InboundEntries().empty());
}

TEST_P(CronPosting, ANightWithoutItsDayPostsNothing) {
  const Build& build = GetParam();
  WriteSettings(Settings());
  // The log holds the spring fixture's days; the 1st of April is not among
  // them. The empty report of that day is written, and not posted.
  fs::copy_file(kSpringLog, Log());
  const ProcessResult run = RunRecipe(CronCommand(build.name), "2026-04-02 00:05:00");
  const std::string night =
      build.name + ": no line of 01.04.2026 in log '" + Log() + "': the report of that day is empty\n";
  EXPECT_NE(Mail(run).find(night), std::string::npos) << Mail(run);
  EXPECT_NE(Mail(run).find("exit status 3\n"), std::string::npos) << Mail(run);
  EXPECT_EQ(ThirdLine(ReadFileBytes(Report())), kAnalysisOf + Log() + kForDay + "01.04.2026");
  EXPECT_TRUE(InboundEntries().empty());
}

TEST_P(CronPosting, ASettingMissingPostsNothing) {
  fs::copy_file(kSpringLog, Log());
  WriteSettings(Without(Settings(), "FROM_ADDRESS"));
  const ProcessResult run = RunRecipe(CronCommand(GetParam().name), "2026-03-30 00:05:00");
  EXPECT_NE(run.err.find("kolvenath-post: " + SettingsFile() + ": the setting FROM_ADDRESS is missing or empty\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(Mail(run).find("exit status 78\n"), std::string::npos) << Mail(run);
  EXPECT_TRUE(FileExists(Report()));
  EXPECT_TRUE(InboundEntries().empty());
}

#ifdef KOLV_NODES_3000_LOG
// The generated log's every line stands on one day; the run on the next day
// reports its 3000 nodes, about 180 KB.
TEST_F(Posting, AReportOf3000NodesIsPostedWhole) {
  const std::string missing = FixedClockMissing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  fs::copy_file(KOLV_NODES_3000_LOG, Log());
  std::set<std::string> days;
  for (const std::string& line : FileLines(Log())) days.insert(line.size() < 8 ? line : line.substr(2, 6));
  ASSERT_EQ(days.size(), 1u) << "the generated log spans several days";
  const std::string logDay = *days.begin();  // "15 Mar"
  static const std::vector<std::string> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto month = std::find(kMonths.begin(), kMonths.end(), logDay.substr(3)) - kMonths.begin() + 1;
  const std::chrono::year_month_day day{std::chrono::year(2027), std::chrono::month(static_cast<unsigned>(month)),
                                        std::chrono::day(static_cast<unsigned>(std::stoi(logDay.substr(0, 2))))};
  const std::chrono::year_month_day next{std::chrono::sys_days(day) + std::chrono::days(1)};
  const auto twoDigits = [](unsigned value) { return std::string{char('0' + value / 10), char('0' + value % 10)}; };
  const std::string dayText = logDay.substr(0, 2) + "." + twoDigits(static_cast<unsigned>(day.month())) + ".2027";
  const std::string runTime = "2027-" + twoDigits(static_cast<unsigned>(next.month())) + "-" +
                              twoDigits(static_cast<unsigned>(next.day())) + " 00:05:00";

  WriteSettings(Settings());
  const ProcessResult run = RunRecipe(CronCommand("kolvos2"), runTime);
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_EQ(run.exitCode, 0);
  const std::string report = ReadFileBytes(Report());
  EXPECT_EQ(ThirdLine(report), kAnalysisOf + Log() + kForDay + dayText);
  static const std::regex nodeLine(R"([ >]\d+:\d+/\d+\.\d+ .*)");
  const std::vector<std::string> lines = CrLfLines(report);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return std::regex_match(line, nodeLine); }),
            3000);
  const std::vector<StoredMessage> messages = Toss();
  ASSERT_EQ(messages.size(), 1u);
  ExpectPosted(messages[0], report, kTrafficFor + dayText);
}
#endif

// logrotate's block reports the whole log, which names no day: the subject
// is the plain one.
TEST_F(Posting, TheLogrotateBlockPostsTheWholeLogUnderThePlainSubject) {
  const std::string missing = FixedClockMissing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  fs::copy_file(kSpringLog, Log());
  WriteSettings(Settings());
  const ProcessResult run = RunRecipe(PrerotateCommand(), "2026-03-30 00:05:00");
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_EQ(run.exitCode, 0);
  const std::string report = ReadFileBytes(Report());
  EXPECT_EQ(ThirdLine(report), kAnalysisOf + Log());
  const std::vector<StoredMessage> messages = Toss();
  ASSERT_EQ(messages.size(), 1u);
  ExpectPosted(messages[0], report, kTraffic);
}

TEST_F(Posting, EveryRefusalPostsNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> settings;  // empty: no settings file
    std::vector<std::string> args;      // empty: --config, the settings file, the report
    int exitCode;
    std::string message;  // a part of the line on standard error
  };
  const std::vector<std::string> good = Settings();
  const std::string name36(36, 'n');
  const std::vector<Case> cases = {
      {"no report", good, {"--config", SettingsFile(), dir_.File("spool/none.txt")}, 66,
       "no report file " + dir_.File("spool/none.txt") + "\n"},
      {"a folder for the report", good, {"--config", SettingsFile(), dir_.File("spool")}, 66, "is not a file\n"},
      {"no settings file", {}, {}, 78, "cannot read the settings file " + SettingsFile() + "\n"},
      {"AREA missing", Without(good, "AREA"), {}, 78, "the setting AREA is missing or empty\n"},
      {"FROM_NAME missing", Without(good, "FROM_NAME"), {}, 78, "the setting FROM_NAME is missing or empty\n"},
      {"FROM_ADDRESS missing", Without(good, "FROM_ADDRESS"), {}, 78, "the setting FROM_ADDRESS is missing or empty\n"},
      {"ORIGIN missing", Without(good, "ORIGIN"), {}, 78, "the setting ORIGIN is missing or empty\n"},
      {"PACKET_DIR missing", Without(good, "PACKET_DIR"), {}, 78, "the setting PACKET_DIR is missing or empty\n"},
      {"AREA empty", [&] { auto s = good; s.push_back("AREA=\"\""); return s; }(), {}, 78,
       "the setting AREA is missing or empty\n"},
      {"a key misspelt", [&] { auto s = good; s.push_back("ORIGN=x"); return s; }(), {}, 78,
       "line 8: unknown setting ORIGN\n"},
      {"blanks around =", [&] { auto s = good; s.push_back("AREA = X"); return s; }(), {}, 78,
       "line 8: not a KEY=value line\n"},
      {"a quote left open", [&] { auto s = good; s.push_back("ORIGIN=\"open"); return s; }(), {}, 78,
       "line 8: the quotes of the value do not close at its end\n"},
      {"text behind the quotes", [&] { auto s = good; s.push_back("ORIGIN='a' b"); return s; }(), {}, 78,
       "line 8: the quotes of the value do not close at its end\n"},
      {"a name too long for the header", [&] { auto s = good; s.push_back("FROM_NAME=" + name36); return s; }(), {}, 78,
       "FROM_NAME is longer than the 35 characters a message header holds\n"},
      {"a name that is not UTF-8", [&] { auto s = good; s.push_back("FROM_NAME=\x88\xA2\xA0\xAD"); return s; }(), {}, 78,
       "FROM_NAME is not UTF-8 text that code page 866 can hold\n"},
      {"a folder that is not there",
       [&] { auto s = good; s.push_back("PACKET_DIR=" + dir_.File("none")); return s; }(), {}, 73,
       "PACKET_DIR " + dir_.File("none") + " is not a folder this user may write\n"},
      // crashwrite's own refusal, then the line of kolvenath-post.
      {"an address crashwrite refuses", [&] { auto s = good; s.push_back("FROM_ADDRESS=garbage"); return s; }(), {}, 73,
       "Invalid address \"garbage\"\nkolvenath-post: crashwrite failed (exit status 10): nothing posted\n"},
      {"no report named", good, {"--config", SettingsFile()}, 64, "name one report file\nusage: "},
      {"two reports named", good, {Report(), Report()}, 64, "name one report file\nusage: "},
      {"--config without its file", good, {"--config"}, 64, "--config needs a file name\n"},
      {"an unknown option", good, {"-c", SettingsFile(), Report()}, 64, "unknown option -c\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    fs::remove(SettingsFile(), ignored);
    if (!c.settings.empty()) WriteSettings(c.settings);
    WriteFileBytes(Report(), kSmallReport);
    const ProcessResult run = Post(c.args.empty() ? std::vector<std::string>{"--config", SettingsFile(), Report()} : c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(InboundEntries().empty());
  }
}

TEST_F(Posting, AReportEmptyOrWithANulBytePostsNothing) {
  WriteSettings(Settings());
  for (const std::string& bytes : {std::string(), kSmallReport + std::string(1, '\0') + "cut here\r\n"}) {
    SCOPED_TRACE(bytes.size());
    WriteFileBytes(Report(), bytes);
    const ProcessResult run = PostReport();
    EXPECT_EQ(run.exitCode, 65);
    EXPECT_NE(run.err.find(Report()), std::string::npos) << run.err;
    EXPECT_TRUE(InboundEntries().empty());
  }
}

TEST_F(Posting, AReportNamedLikeAnOptionFollowsTheEndOfTheOptions) {
  WriteSettings(Settings());
  WriteFileBytes(dir_.File("-report.txt"), kSmallReport);
  const ProcessResult run = Post({"--config", SettingsFile(), "--", "-report.txt"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::vector<StoredMessage> messages = Toss();
  ASSERT_EQ(messages.size(), 1u);
  ExpectPosted(messages[0], kSmallReport, kTrafficFor + "03.01.2027");
}

TEST_F(Posting, TheSettingsAreReadNotRun) {
  fs::create_directory(dir_.File("kept"));
  std::vector<std::string> settings = Without(Without(Settings(), "FROM_NAME"), "ORIGIN");
  settings.push_back("FROM_NAME=`touch pwned-name`");
  settings.push_back("ORIGIN=\"$(touch pwned-origin) $HOME; rm -rf kept # not a comment\"  # a comment");
  WriteSettings(settings);
  WriteFileBytes(Report(), kSmallReport);
  const ProcessResult run = PostReport();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  const std::vector<StoredMessage> messages = Toss();
  ASSERT_EQ(messages.size(), 1u);
  ExpectPosted(messages[0], kSmallReport, kTrafficFor + "03.01.2027", "`touch pwned-name`",
               "$(touch pwned-origin) $HOME; rm -rf kept # not a comment");
  EXPECT_FALSE(FileExists(dir_.File("pwned-name")));
  EXPECT_FALSE(FileExists(dir_.File("pwned-origin")));
  EXPECT_TRUE(FileExists(dir_.File("kept")));
}

// crashwrite names a packet after the clock's second, in a folder of its
// own each time: two posts in one second must not become one.
TEST_F(Posting, APacketWaitingIsNeverReplaced) {
  if (!FileExists("/usr/bin/faketime")) GTEST_SKIP() << "faketime is not installed (Debian package faketime)";
  WriteSettings(Settings());
  const std::vector<std::string> reports = {kSmallReport, kSmallReport + "A second report\r\n"};
  for (const std::string& report : reports) {
    WriteFileBytes(Report(), report);
    ProcessOptions options;
    options.environment = {"PATH=/usr/bin:/bin"};
    const ProcessResult run =
        RunProcess("/usr/bin/faketime", {"-f", "2027-01-04 10:00:00", kPostingScript, "--config", SettingsFile(), Report()},
                   options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
  }
  EXPECT_EQ(InboundEntries().size(), 2u);
  const std::vector<StoredMessage> messages = Toss();
  ASSERT_EQ(messages.size(), 2u);
  ExpectPosted(messages[0], reports[0], kTrafficFor + "03.01.2027");
  ExpectPosted(messages[1], reports[1], kTrafficFor + "03.01.2027");
}

TEST_F(Posting, HelpTellsTheUsageAndTheExitStatuses) {
  const ProcessResult run = Post({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), "usage: kolvenath-post [--config FILE] REPORT\n");
  for (const char* status : {" 0 posted", "64 ", "65 ", "66 ", "69 ", "73 ", "78 "}) {
    EXPECT_NE(run.out.find(status), std::string::npos) << status;
  }
}

}  // namespace
}  // namespace kolv::test
