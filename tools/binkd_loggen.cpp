// binkd_loggen: writes a synthetic binkd log of a chosen size, for the
// benchmark in bench/. The bytes depend on the arguments only: the same seed,
// size, node count and line ends give the same log on every run.
//
//   binkd_loggen --seed N --bytes SIZE --nodes K [--days D] [--crlf] [--out FILE]
//
// The log is a stream of binkd sessions (outgoing calls, failed calls,
// incoming sessions) with their file transfers, handshake lines, errors and
// daemon chatter, over days and months of time stamps. There are exactly K
// distinct remote node addresses in the counted lines (call, sent, rcvd).
// Sessions pick nodes with a skewed distribution; each node is first brought
// in by an outgoing call, spread over the first half of the log, so that every
// one of the K nodes appears. Writing stops at the first line end at or after
// SIZE bytes; nodes not met by then get one failed call each behind that point.
// With --days D the sessions are spread over about D days (a log never
// rotated, of years whose dates come back); without it, over some days, at
// least one session every few minutes.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// splitmix64: tiny, fast, and plenty for picking log contents. Only integer
// and basic floating-point operations are used on its output, so the log is
// the same on every platform.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n), n > 0.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(((Next() >> 32) * n) >> 32); }
  // Uniform in [lo, hi].
  uint32_t Between(uint32_t lo, uint32_t hi) { return lo + Below(hi - lo + 1); }
  bool Percent(uint32_t p) { return Below(100) < p; }
  // Uniform in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  // Roughly log-uniform in [2^loBits, 2^hiBits): an octave picked uniformly,
  // then a uniform value within it.
  uint64_t Octaves(unsigned loBits, unsigned hiBits) {
    const uint64_t base = 1ULL << (loBits + Below(hiBits - loBits));
    return base + Next() % base;
  }
  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(static_cast<uint32_t>(N))];
  }

 private:
  uint64_t state_;
};

// The log goes into one large buffer that is written out in big chunks.
// Once the size limit is reached at a line end, further lines are dropped
// (each is built and then discarded at its line end), so a session that is
// under way can run to its end without checking the limit line by line.
class Output {
 public:
  Output(FILE* file, uint64_t limit, bool crlf)
      : file_(file), limit_(limit), eol_(crlf ? "\r\n" : "\n"), buffer_(kCapacity) {}

  void Put(char c) { buffer_[used_++] = c; }
  void Put(std::string_view s) {
    std::memcpy(&buffer_[used_], s.data(), s.size());
    used_ += s.size();
  }
  void PutUint(uint64_t v) {
    char digits[20];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0) Put(digits[--n]);
  }
  void PutTwoDigits(unsigned v) {
    Put(static_cast<char>('0' + v / 10 % 10));
    Put(static_cast<char>('0' + v % 10));
  }
  void PutHex8(uint32_t v) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (int shift = 28; shift >= 0; shift -= 4) Put(kHex[(v >> shift) & 15]);
  }
  // A value given in hundredths, written with two decimals as printf's %.2f would.
  void PutHundredths(uint64_t hundredths) {
    PutUint(hundredths / 100);
    Put('.');
    PutTwoDigits(static_cast<unsigned>(hundredths % 100));
  }

  void EndLine() {
    Put(eol_);
    if (full_) {
      used_ = keptUpTo_;
      return;
    }
    if (used_ >= kFlushAt) Flush();
    if (flushed_ + used_ >= limit_) {
      full_ = true;
      keptUpTo_ = used_;
    }
  }
  bool Full() const { return full_; }
  // Lifts the limit: every later line is written.
  void Unlimit() {
    full_ = false;
    limit_ = UINT64_MAX;
  }
  bool Finish() {
    Flush();
    return !failed_ && std::fflush(file_) == 0;
  }

 private:
  // Lines are far shorter than the room left behind the flush mark.
  static constexpr size_t kFlushAt = size_t{8} << 20;
  static constexpr size_t kCapacity = kFlushAt + 64 * 1024;

  void Flush() {
    if (used_ != 0 && std::fwrite(buffer_.data(), 1, used_, file_) != used_) failed_ = true;
    flushed_ += used_;
    used_ = 0;
    keptUpTo_ = 0;
  }

  FILE* file_;
  uint64_t limit_;
  std::string_view eol_;
  std::vector<char> buffer_;
  size_t used_ = 0;
  uint64_t flushed_ = 0;
  bool full_ = false;
  size_t keptUpTo_ = 0;
  bool failed_ = false;
};

constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Calendar time of the log, kept broken down and advanced in steps, with
// the "DD Mon HH:MM:SS" text of binkd's time stamps ready at all times.
class Clock {
 public:
  // 15 Mar 2025 was a Saturday.
  Clock() { Render(); }

  void Advance(uint64_t seconds) {
    if (seconds == 0) return;
    uint64_t s = second_ + seconds;
    second_ = static_cast<unsigned>(s % 60);
    uint64_t m = minute_ + s / 60;
    minute_ = static_cast<unsigned>(m % 60);
    uint64_t h = hour_ + m / 60;
    hour_ = static_cast<unsigned>(h % 24);
    for (uint64_t days = h / 24; days > 0; --days) NextDay();
    Render();
  }

  std::string_view Stamp() const { return {stamp_, sizeof stamp_}; }
  unsigned Hour() const { return hour_; }
  unsigned Minute() const { return minute_; }
  unsigned Second() const { return second_; }
  unsigned Day() const { return day_; }
  unsigned Month() const { return month_; }  // 0-based
  unsigned Year() const { return year_; }
  unsigned Weekday() const { return weekday_; }  // 0 is Sunday

 private:
  unsigned DaysInMonth() const {
    static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year_ % 4 == 0 && (year_ % 100 != 0 || year_ % 400 == 0);
    return kDays[month_] + (month_ == 1 && leap ? 1 : 0);
  }
  void NextDay() {
    weekday_ = (weekday_ + 1) % 7;
    if (++day_ > DaysInMonth()) {
      day_ = 1;
      if (++month_ == 12) {
        month_ = 0;
        ++year_;
      }
    }
  }
  void Render() {
    auto two = [this](int at, unsigned v) {
      stamp_[at] = static_cast<char>('0' + v / 10);
      stamp_[at + 1] = static_cast<char>('0' + v % 10);
    };
    two(0, day_);
    stamp_[2] = ' ';
    std::memcpy(stamp_ + 3, kMonthNames[month_], 3);
    stamp_[6] = ' ';
    two(7, hour_);
    stamp_[9] = ':';
    two(10, minute_);
    stamp_[12] = ':';
    two(13, second_);
  }

  unsigned year_ = 2025, month_ = 2, day_ = 15, weekday_ = 6;
  unsigned hour_ = 0, minute_ = 0, second_ = 0;
  char stamp_[15];
};

// The Russian texts of the log are in code page 866, as binkd passes on what
// the remote sends. The tables are written in UTF-8 here and converted once.
std::string ToCp866(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80 || i + 1 == utf8.size()) {
      out += static_cast<char>(c);
      continue;
    }
    const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
    unsigned byte = '?';
    if (cp >= 0x410 && cp <= 0x43F) byte = 0x80 + (cp - 0x410);  // А..п
    else if (cp >= 0x440 && cp <= 0x44F) byte = 0xE0 + (cp - 0x440);  // р..я
    else if (cp == 0x401) byte = 0xF0;  // Ё
    else if (cp == 0x451) byte = 0xF1;  // ё
    out += static_cast<char>(byte);
  }
  return out;
}

struct Network {
  uint32_t zone;
  const char* domain;
  uint32_t weight;  // share of the nodes, in percent
  std::vector<uint32_t> nets;
};

const std::vector<Network>& Networks() {
  static const std::vector<Network> kNetworks = {
      {2, "fidonet", 44, {5020, 5030, 5010, 5015, 5054, 450, 451, 463, 467, 4500, 280, 221, 240, 244, 292, 301, 341, 423, 5001, 5019, 5053, 5064, 5080, 6035, 6078, 46, 48, 50}},
      {1, "fidonet", 12, {106, 123, 124, 135, 153, 154, 218, 229, 240, 261, 266, 342, 3634, 396}},
      {3, "fidonet", 5, {633, 640, 712, 770, 772}},
      {4, "fidonet", 3, {80, 801, 900, 920}},
      {21, "fsxnet", 10, {1, 2, 3, 4}},
      {46, "agoranet", 6, {1, 10, 20, 30}},
      {39, "amiganet", 6, {1, 50, 190}},
      {954, "hobbynet", 4, {1, 700}},
      {618, "micronet", 5, {1, 500}},
      {80, "retronet", 3, {1, 774}},
      {1337, "tqwnet", 2, {1, 2}},
  };
  return kNetworks;
}

const char* const kLatinSystems1[] = {"Citrick", "Northern", "Silent", "Blue", "Retro", "Electric",
                                      "Dark", "Lost", "Iron", "Amber", "Golden", "Cosmic", "Old"};
const char* const kLatinSystems2[] = {"BBS", "Station", "Point", "Board", "Harbor", "Outpost",
                                      "Lighthouse BBS", "Node", "Gateway", "Terminal", "Castle BBS"};
const char* const kLatinPlaces[] = {"S/C Tenerife, Spain", "Berlin, Germany", "Helsinki, Finland",
                                    "Auckland, New Zealand", "Chicago, IL", "Brisbane, Australia",
                                    "Prague, Czech Republic", "Kyiv, Ukraine", "Minsk, Belarus",
                                    "Toronto, ON", "Amsterdam, NL", "Warszawa, Poland", "Riga, Latvia"};
const char* const kFirstNames[] = {"Tanausu", "Paul", "Janis", "Mark", "Nick", "Andrew", "Wilfred",
                                   "Alan", "Maurice", "Ward", "Bjorn", "Tommi", "Sergey", "Oleg"};
const char* const kLastNames[] = {"Martin", "Hayton", "Kracht", "Lewis", "Andre", "Dyer", "Kerr",
                                  "Smith", "Dekker", "Felten", "Koivisto", "Ivanov", "Orlov"};
const char* const kRussianSystems[] = {"Станция Полночь", "ББС Северный Ветер", "Узел Тихая Гавань",
                                       "Старый Маяк", "Фидошный Угол", "Точка Опоры", "Ночная Смена",
                                       "Серебряный Дождь", "Ёлки-Палки ББС"};
const char* const kRussianPlaces[] = {"Москва, Россия", "Санкт-Петербург", "Новосибирск", "Екатеринбург",
                                      "Нижний Новгород", "Самара", "Ростов-на-Дону", "Томск",
                                      "Калининград", "Киров, Вятка"};
const char* const kRussianSysops[] = {"Иван Петров", "Сергей Смирнов", "Алексей Ёлкин", "Дмитрий Соколов",
                                      "Наталья Козлова"};
const char* const kVersions[] = {"binkd/1.0.4/Linux binkp/1.1", "binkd/1.1a-115/Win32 binkp/1.1",
                                 "binkd/1.1a-99/FreeBSD binkp/1.1", "binkd/0.9.11/OS2 binkp/1.1",
                                 "BinkIT/2.42,JSBinkP/4,sbbs3.21f/Linux binkp/1.1", "Argus/3.210 binkp/1.1",
                                 "mbcico/1.0.8 binkp/1.1", "Mystic/1.12A48 binkp/1.0",
                                 "binkd/1.1a-112/Amiga binkp/1.1"};
const char* const kNodelistFlags[] = {"115200,TCP,BINKP", "CM,IBN", "CM,XA,IBN,IFC,ITN", "33600,V34,V42B,IBN",
                                      "MO,IBN,INA"};
const char* const kTimeZones[] = {"+0300", "+0100", "+0200", "-0500", "+1200", "+1000", "+0000"};
const char* const kFileEchoNames[] = {"NODELIST.Z", "NODEDIFF.A", "FSXNET.Z", "DAILY", "FILEBONE.NA",
                                      "AGORALST.Z", "SEMINAR", "fido7", "ECHOLIST", "INFOPACK"};
const char* const kFileEchoExts[] = {"", "", ".ZIP", ".RAR", ".lha", ".7z"};
const char* const kBundleDays[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA", "su", "mo", "we"};

struct Node {
  uint32_t zone, net, node, point;
  std::string address;  // zone:net/node[.point]@domain
  std::string host;
  std::string ip;
  std::string system, sysop, place, flags, version, timeZone;
  std::vector<std::string> akas;  // further addresses it presents, never in a counted line
  uint64_t linkCps;
  bool password, crypt;
};

std::string Decimal(uint64_t v) { return std::to_string(v); }

std::string AddressText(uint32_t zone, uint32_t net, uint32_t node, uint32_t point, const char* domain) {
  std::string s = Decimal(zone) + ':' + Decimal(net) + '/' + Decimal(node);
  if (point != 0) s += '.' + Decimal(point);
  return s + '@' + domain;
}

const Network& PickNetwork(Rng& rng) {
  uint32_t r = rng.Below(100);
  for (const Network& n : Networks()) {
    if (r < n.weight) return n;
    r -= n.weight;
  }
  return Networks().front();
}

// K distinct addresses (told apart by zone, net, node and point, as the
// report does), each with the details its sessions show.
std::vector<Node> MakeNodes(Rng& rng, size_t count) {
  std::vector<Node> nodes;
  std::unordered_set<uint64_t> keys;
  std::vector<size_t> bosses;  // nodes without a point, which points hang off
  nodes.reserve(count);
  while (nodes.size() < count) {
    Node n{};
    const Network* network = &PickNetwork(rng);
    if (!bosses.empty() && rng.Percent(20)) {
      const Node& boss = nodes[bosses[rng.Below(static_cast<uint32_t>(bosses.size()))]];
      for (const Network& candidate : Networks())
        if (candidate.zone == boss.zone) network = &candidate;
      n.zone = boss.zone;
      n.net = boss.net;
      n.node = boss.node;
      n.point = rng.Percent(80) ? rng.Between(1, 99) : rng.Between(100, 9999);
    } else {
      n.zone = network->zone;
      n.net = network->nets[rng.Below(static_cast<uint32_t>(network->nets.size()))];
      n.node = rng.Percent(60) ? rng.Between(1, 300) : rng.Between(301, 9999);
      n.point = 0;
    }
    const uint64_t key = ((uint64_t{n.zone} * 100000 + n.net) * 10000 + n.node) * 10000 + n.point;
    if (!keys.insert(key).second) continue;
    if (n.point == 0) bosses.push_back(nodes.size());

    n.address = AddressText(n.zone, n.net, n.node, n.point, network->domain);
    if (std::strcmp(network->domain, "fidonet") == 0 && n.point == 0) {
      n.host = "f" + Decimal(n.node) + ".n" + Decimal(n.net) + ".z" + Decimal(n.zone) + ".binkp.net";
    } else {
      n.host = std::string(rng.Pick(kLatinSystems1)) + Decimal(rng.Between(1, 99)) + ".example." +
               (rng.Percent(50) ? "org" : "net");
      for (char& c : n.host) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    n.ip = Decimal(rng.Between(1, 223)) + '.' + Decimal(rng.Below(256)) + '.' + Decimal(rng.Below(256)) +
           '.' + Decimal(rng.Between(1, 254));
    const bool russian = n.zone == 2 && (n.net / 1000 == 5 || n.net / 100 == 4) && rng.Percent(60);
    if (russian) {
      n.system = ToCp866(rng.Pick(kRussianSystems));
      n.place = ToCp866(rng.Pick(kRussianPlaces));
      n.sysop = rng.Percent(50) ? ToCp866(rng.Pick(kRussianSysops))
                                : std::string(rng.Pick(kFirstNames)) + ' ' + rng.Pick(kLastNames);
    } else {
      n.system = std::string(rng.Pick(kLatinSystems1)) + ' ' + rng.Pick(kLatinSystems2);
      n.place = rng.Pick(kLatinPlaces);
      n.sysop = std::string(rng.Pick(kFirstNames)) + ' ' + rng.Pick(kLastNames);
    }
    n.flags = rng.Pick(kNodelistFlags);
    n.version = rng.Pick(kVersions);
    n.timeZone = rng.Pick(kTimeZones);
    if (rng.Percent(25)) {
      for (uint32_t i = rng.Between(1, 5); i > 0; --i) {
        const Network& other = PickNetwork(rng);
        n.akas.push_back(AddressText(other.zone, other.nets[rng.Below(static_cast<uint32_t>(other.nets.size()))],
                                     rng.Between(1, 999), 0, other.domain));
      }
    }
    n.linkCps = rng.Octaves(11, 21);  // 2 KB/s to 2 MB/s
    n.password = rng.Percent(80);
    n.crypt = rng.Percent(30);
    nodes.push_back(std::move(n));
  }
  return nodes;
}

struct SessionTally {
  uint64_t sentFiles = 0, sentBytes = 0, receivedFiles = 0, receivedBytes = 0;
};

class LogWriter {
 public:
  LogWriter(Output& out, Rng& rng) : out_(out), rng_(rng) { SetPid(daemonPid_); }

  Clock& Time() { return clock_; }

  void DaemonStart() {
    SetPid(daemonPid_ = NewPid());
    Line(' ', "BEGIN, binkd/1.0.4/Linux -C /etc/binkd/binkd.cfg");
    Line(' ', "servmgr started");
    Line(' ', "clientmgr started");
    Line('-', "servmgr listen on *:24554");
  }

  void FailedCall(const Node& n) {
    SetPid(NewPid());
    CallStart(n);
    Tick();
    Begin('?');
    out_.Put(rng_.Percent(70) ? "unable to connect: Connection refused" : "unable to connect: Connection timed out");
    out_.EndLine();
    Clock until = clock_;
    until.Advance(600);
    Begin('-');
    out_.Put("holding ");
    out_.Put(n.address);
    out_.Put(" (");
    out_.PutUint(until.Year());
    out_.Put('/');
    out_.PutTwoDigits(until.Month() + 1);
    out_.Put('/');
    out_.PutTwoDigits(until.Day());
    out_.Put(' ');
    out_.PutTwoDigits(until.Hour());
    out_.Put(':');
    out_.PutTwoDigits(until.Minute());
    out_.Put(':');
    out_.PutTwoDigits(until.Second());
    out_.Put(')');
    out_.EndLine();
    SessionClosed();
  }

  void OutgoingSession(const Node& n) {
    SetPid(NewPid());
    CallStart(n);
    Tick();
    Line(' ', "connected");
    Begin('+');
    out_.Put("outgoing session with ");
    out_.Put(n.host);
    out_.Put(":24554 [");
    out_.Put(n.ip);
    out_.Put(']');
    out_.EndLine();
    Begin('-');
    out_.Put("OPT CRAM-MD5-");
    for (int i = 0; i < 4; ++i) out_.PutHex8(static_cast<uint32_t>(rng_.Next()));
    out_.EndLine();
    Handshake(n);
    Exchange(n, true);
  }

  void IncomingSession(const Node& n) {
    SetPid(NewPid());
    Begin('-');
    out_.Put("incoming from ");
    out_.Put(n.ip);
    out_.Put(" (");
    out_.PutUint(rng_.Between(1024, 65535));
    out_.Put(')');
    out_.EndLine();
    Begin('+');
    out_.Put("incoming session with ");
    out_.Put(n.host);
    out_.Put(" [");
    out_.Put(n.ip);
    out_.Put(']');
    out_.EndLine();
    if (n.crypt) {
      Line('-', "OPT CRYPT");
      Line('+', "Remote requests CRYPT mode");
    }
    Handshake(n);
    Exchange(n, false);
  }

  // What the daemon writes between sessions.
  void Chatter() {
    SetPid(daemonPid_);
    switch (rng_.Below(6)) {
      case 0:
        Line('?', "servmgr select(): Interrupted system call");
        Line('-', "servmgr listen on *:24554");
        break;
      case 1:
        Line(' ', "got *.pkt, delayed starting /usr/local/bin/toss");
        Line(' ', "Running /usr/local/bin/toss");
        Line('-', "executing `/usr/local/bin/toss'");
        Tick();
        Line('-', "rc=0");
        break;
      case 2:
        Line(' ', "clientmgr: rescanning outbound");
        break;
      case 3:
        Line('!', "/var/spool/ftn/outbound/00000000.bsy: Permission denied");
        break;
      case 4:
        Line('?', "ADDR: unknown domain `internet', ignoring");
        break;
      default:
        Line(' ', "the queue is empty, nothing to do");
        break;
    }
  }

 private:
  static constexpr char kInbound[] = "/var/spool/ftn/inbound/";
  static constexpr char kOutbound[] = "/var/spool/ftn/outbound/";

  uint32_t NewPid() {
    nextPid_ = nextPid_ >= 32767 ? 300 : nextPid_ + rng_.Between(1, 40);
    if (nextPid_ > 32767) nextPid_ = 300;
    return nextPid_;
  }
  void SetPid(uint32_t pid) {
    pid_ = std::to_string(pid);
  }

  // The head of every line: level mark, time stamp, process id.
  void Begin(char level) {
    out_.Put(level);
    out_.Put(' ');
    out_.Put(clock_.Stamp());
    out_.Put(" [");
    out_.Put(pid_);
    out_.Put("] ");
  }
  void Line(char level, std::string_view text) {
    Begin(level);
    out_.Put(text);
    out_.EndLine();
  }
  void Tick() {
    if (rng_.Percent(40)) clock_.Advance(rng_.Between(1, 2));
  }

  void CallStart(const Node& n) {
    Begin('+');
    out_.Put("call to ");
    out_.Put(n.address);
    out_.EndLine();
    Begin(' ');
    out_.Put("trying ");
    out_.Put(n.host);
    out_.Put(" [");
    out_.Put(n.ip);
    out_.Put("]...");
    out_.EndLine();
  }

  void Handshake(const Node& n) {
    Begin('-');
    out_.Put("SYS ");
    out_.Put(n.system);
    out_.EndLine();
    Begin('-');
    out_.Put("ZYZ ");
    out_.Put(n.sysop);
    out_.EndLine();
    Begin('-');
    out_.Put("LOC ");
    out_.Put(n.place);
    out_.EndLine();
    Begin('-');
    out_.Put("NDL ");
    out_.Put(n.flags);
    out_.EndLine();
    Tick();
    Begin('-');
    out_.Put("TIME ");
    out_.Put(kDayNames[clock_.Weekday()]);
    out_.Put(", ");
    out_.PutTwoDigits(clock_.Day());
    out_.Put(' ');
    out_.Put(kMonthNames[clock_.Month()]);
    out_.Put(' ');
    out_.PutUint(clock_.Year());
    out_.Put(' ');
    out_.Put(clock_.Stamp().substr(7));
    out_.Put(' ');
    out_.Put(n.timeZone);
    out_.EndLine();
    Begin('-');
    out_.Put("VER ");
    out_.Put(n.version);
    out_.EndLine();
    Begin('+');
    out_.Put("addr: ");
    out_.Put(n.address);
    out_.EndLine();
    for (const std::string& aka : n.akas) {
      Begin('+');
      out_.Put("addr: ");
      out_.Put(aka);
      out_.EndLine();
    }
    Tick();
    Line('+', n.password ? "pwd protected session (MD5)" : "non-secure session");
    if (n.crypt) Line('-', "session in CRYPT mode");
  }

  // Picks a file: its name and size, by the kinds of file that mailers swap.
  void PickFile(std::string& name, uint64_t& size) {
    name.clear();
    auto hex8 = [&] {
      static constexpr char kHex[] = "0123456789abcdef";
      const auto v = static_cast<uint32_t>(rng_.Next());
      for (int shift = 28; shift >= 0; shift -= 4) name += kHex[(v >> shift) & 15];
    };
    const uint32_t kind = rng_.Below(100);
    if (kind < 35) {
      hex8();
      name += ".pkt";
      size = rng_.Percent(20) ? 60 : rng_.Between(60, 30000);
    } else if (kind < 70) {
      hex8();
      name += '.';
      name += rng_.Pick(kBundleDays);
      name += static_cast<char>('0' + rng_.Below(10));
      size = rng_.Octaves(9, 18);
    } else if (kind < 82) {
      hex8();
      name += ".tic";
      size = rng_.Between(250, 1200);
    } else {
      name += rng_.Pick(kFileEchoNames);
      if (name.find('.') != std::string::npos) {
        name += Decimal(rng_.Between(10, 99));
      } else {
        name += rng_.Pick(kFileEchoExts);
        if (name.find('.') == std::string::npos) name += ".ZIP";
      }
      size = rng_.Octaves(13, 25);
    }
    if (rng_.Percent(1)) size = 0;
  }

  // One file over the link: binkd's speed figure is the size over the whole
  // seconds the transfer took, or the size itself when it took none.
  void Transfer(const Node& n, bool sending, SessionTally& tally) {
    std::string& name = name_;
    uint64_t size = 0;
    PickFile(name, size);
    const uint64_t rate = std::max<uint64_t>(1, n.linkCps * rng_.Between(40, 150) / 100);
    const uint64_t seconds = size / rate;
    const uint64_t hundredths = seconds == 0 ? size * 100 : (size * 100 + seconds / 2) / seconds;
    Begin('-');
    if (sending) {
      out_.Put("sending ");
      out_.Put(kOutbound);
      out_.Put(name);
      out_.Put(" as ");
      out_.Put(name);
      out_.Put(" (");
      out_.PutUint(size);
      out_.Put(')');
    } else {
      out_.Put("receiving ");
      out_.Put(name);
      out_.Put(" (");
      out_.PutUint(size);
      out_.Put(" byte(s), off 0)");
    }
    out_.EndLine();
    clock_.Advance(seconds);
    if (!sending) {
      if (rng_.Percent(2)) {
        Begin('?');
        out_.Put("error renaming `");
        out_.Put(name);
        out_.Put("' to `");
        out_.Put(kInbound);
        out_.Put(name);
        out_.Put("': Permission denied");
        out_.EndLine();
      }
      Begin('+');
      out_.Put(name);
      out_.Put(" -> ");
      out_.Put(kInbound);
      out_.Put(name);
      out_.EndLine();
    }
    Begin('+');
    if (sending) {
      out_.Put("sent: ");
      out_.Put(kOutbound);
    } else {
      out_.Put("rcvd: ");
    }
    out_.Put(name);
    out_.Put(" (");
    out_.PutUint(size);
    out_.Put(", ");
    out_.PutHundredths(hundredths);
    out_.Put(" CPS, ");
    out_.Put(n.address);
    out_.Put(')');
    out_.EndLine();
    if (sending) {
      ++tally.sentFiles;
      tally.sentBytes += size;
    } else {
      ++tally.receivedFiles;
      tally.receivedBytes += size;
    }
  }

  // The files of a session, both ways, then its end.
  void Exchange(const Node& n, bool outgoing) {
    // Skewed file counts: mostly a few, now and then a long batch.
    auto count = [this] {
      const uint32_t r = rng_.Below(100);
      return r < 30 ? 0u : r < 75 ? rng_.Between(1, 3) : r < 95 ? rng_.Between(4, 10) : rng_.Between(11, 40);
    };
    uint32_t toSend = count();
    uint32_t toReceive = count();
    Begin('-');
    out_.Put("Remote has ");
    out_.PutUint(toReceive == 0 ? 0 : rng_.Octaves(10, 20));
    out_.Put("b of mail and ");
    out_.PutUint(toReceive == 0 || rng_.Percent(70) ? 0 : rng_.Octaves(12, 24));
    out_.Put("b of files for us");
    out_.EndLine();
    const bool fails = rng_.Percent(6);
    const uint32_t failAt = fails ? rng_.Below(toSend + toReceive + 1) : UINT32_MAX;
    SessionTally tally;
    for (uint32_t done = 0; toSend + toReceive > 0; ++done) {
      if (done == failAt) break;
      const bool send = toReceive == 0 || (toSend > 0 && rng_.Percent(50));
      Transfer(n, send, tally);
      --(send ? toSend : toReceive);
      Tick();
    }
    if (fails) {
      Line('?', rng_.Percent(50) ? "recv: connection closed by foreign host" : "send: Connection reset by peer");
    }
    Begin('+');
    out_.Put(outgoing ? "done (to " : "done (from ");
    out_.Put(n.address);
    out_.Put(fails ? ", failed, S/R: " : ", OK, S/R: ");
    out_.PutUint(tally.sentFiles);
    out_.Put('/');
    out_.PutUint(tally.receivedFiles);
    out_.Put(" (");
    out_.PutUint(tally.sentBytes);
    out_.Put('/');
    out_.PutUint(tally.receivedBytes);
    out_.Put(" bytes))");
    out_.EndLine();
    SessionClosed();
  }

  void SessionClosed() {
    Line(' ', "session closed, quitting...");
    const std::string child = pid_;
    SetPid(daemonPid_);
    Begin(' ');
    out_.Put("rc(");
    out_.Put(child);
    out_.Put(")=0");
    out_.EndLine();
  }

  Output& out_;
  Rng& rng_;
  Clock clock_;
  uint32_t daemonPid_ = 211;
  uint32_t nextPid_ = 211;
  std::string pid_;
  std::string name_;
};

bool ParseCount(const char* text, uint64_t& value) {
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return end != text && *end == '\0' && text[0] != '-';
}

// A size with an optional suffix K, M, G or T (powers of 1024).
bool ParseSize(const char* text, uint64_t& value) {
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  if (end == text || text[0] == '-') return false;
  uint64_t unit = 1;
  switch (*end) {
    case '\0': return true;
    case 'k': case 'K': unit = uint64_t{1} << 10; break;
    case 'm': case 'M': unit = uint64_t{1} << 20; break;
    case 'g': case 'G': unit = uint64_t{1} << 30; break;
    case 't': case 'T': unit = uint64_t{1} << 40; break;
    default: return false;
  }
  ++end;
  if (*end == 'B' || (end[0] == 'i' && end[1] == 'B')) end += *end == 'B' ? 1 : 2;
  if (*end != '\0') return false;
  value *= unit;
  return true;
}

int Usage(const char* message) {
  if (message != nullptr) std::fprintf(stderr, "binkd_loggen: %s\n", message);
  std::fprintf(stderr,
               "usage: binkd_loggen [--seed N] [--bytes SIZE] [--nodes K] [--days D] [--crlf] [--out FILE]\n"
               "  --seed N      seed of the generator (default 1)\n"
               "  --bytes SIZE  size of the log, with an optional K/M/G suffix (default 1M)\n"
               "  --nodes K     number of distinct remote nodes (default 300)\n"
               "  --days D      spread the sessions over about D days\n"
               "  --crlf        end lines with CR LF instead of LF\n"
               "  --out FILE    write to FILE instead of standard output\n");
  return 2;
}

// Bytes that one session takes on average, to spread the first calls to all
// nodes over the first half of the log and its time span over some days.
constexpr uint64_t kSessionBytes = 2500;

// Share of the sessions by hour of day, in percent of the mean gap between
// sessions: busiest around the night-time mail hour, quietest at noon.
constexpr uint32_t kGapByHour[24] = {60,  50,  40,  40,  50,  70,  90,  100, 120, 140, 150, 150,
                                     140, 140, 150, 150, 140, 120, 100, 90,  80,  70,  70,  60};

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = 1;
  uint64_t bytes = uint64_t{1} << 20;
  uint64_t nodeCount = 300;
  uint64_t days = 0;
  bool crlf = false;
  const char* outName = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--seed" && hasValue) {
      if (!ParseCount(argv[++i], seed)) return Usage("bad --seed");
    } else if (arg == "--bytes" && hasValue) {
      if (!ParseSize(argv[++i], bytes)) return Usage("bad --bytes");
    } else if (arg == "--nodes" && hasValue) {
      if (!ParseCount(argv[++i], nodeCount) || nodeCount == 0 || nodeCount > 1000000)
        return Usage("--nodes must be 1 to 1000000");
    } else if (arg == "--days" && hasValue) {
      if (!ParseCount(argv[++i], days) || days == 0 || days > 100000) return Usage("--days must be 1 to 100000");
    } else if (arg == "--out" && hasValue) {
      outName = argv[++i];
    } else if (arg == "--crlf") {
      crlf = true;
    } else if (arg == "--help" || arg == "-h") {
      Usage(nullptr);
      return 0;
    } else {
      return Usage(("unknown or incomplete option " + std::string(arg)).c_str());
    }
  }

  FILE* file = stdout;
  if (outName != nullptr) {
    file = std::fopen(outName, "wb");
    if (file == nullptr) {
      std::perror(outName);
      return 1;
    }
  }

  Rng rng(seed);
  std::vector<Node> nodes = MakeNodes(rng, static_cast<size_t>(nodeCount));
  const size_t k = nodes.size();
  // Popularity ranks and the order in which the nodes are first called.
  std::vector<size_t> byRank(k), firstCalls(k);
  for (size_t i = 0; i < k; ++i) byRank[i] = firstCalls[i] = i;
  for (size_t i = k; i > 1; --i) {
    std::swap(byRank[i - 1], byRank[rng.Below(static_cast<uint32_t>(i))]);
    std::swap(firstCalls[i - 1], firstCalls[rng.Below(static_cast<uint32_t>(i))]);
  }

  const uint64_t expectedSessions = std::max<uint64_t>(1, bytes / kSessionBytes);
  // Gaps of a few minutes at least; small logs still span four days. Over
  // D days, the gaps that fill them.
  const uint64_t meanGap = days > 0 ? std::max<uint64_t>(1, days * 86400 / expectedSessions)
                                    : std::max<uint64_t>(120, 4 * 86400 / expectedSessions);

  Output out(file, bytes, crlf);
  LogWriter log(out, rng);
  log.Time().Advance(rng.Below(86400));
  log.DaemonStart();
  size_t called = 0;  // nodes brought in so far, in the order of firstCalls
  for (uint64_t session = 0; !out.Full(); ++session) {
    const uint64_t due = std::min<uint64_t>(k, (session + 1) * k * 2 / expectedSessions + 1);
    if (called < due) {
      log.OutgoingSession(nodes[firstCalls[called++]]);
    } else {
      const double u = rng.Unit();
      const size_t rank = std::min(k - 1, static_cast<size_t>(u * u * u * static_cast<double>(k)));
      const Node& n = nodes[byRank[rank]];
      const uint32_t kind = rng.Below(100);
      if (kind < 42) log.OutgoingSession(n);
      else if (kind < 52) log.FailedCall(n);
      else log.IncomingSession(n);
    }
    if (rng.Percent(8)) log.Chatter();
    if (rng.Below(2000) == 0) log.DaemonStart();
    const uint64_t gap = meanGap * kGapByHour[log.Time().Hour()] / 100 * rng.Below(2001) / 1000;
    log.Time().Advance(std::max<uint64_t>(1, gap));
  }
  out.Unlimit();
  while (called < k) log.FailedCall(nodes[firstCalls[called++]]);

  const bool ok = out.Finish() && (file == stdout || std::fclose(file) == 0);
  if (!ok) {
    std::fprintf(stderr, "binkd_loggen: write error\n");
    return 1;
  }
  return 0;
}
