// The report's fixed texts in code page 866, written as byte escapes so that
// no editor or compiler encoding can change a byte. In the Russian words
// every letter that looks like a p is the Latin p (0x70), as in the reports
// sysops have always posted.
#pragma once

#include <string_view>

namespace kolv::report_texts {

inline constexpr std::string_view kGreeting = "Hello All!";
// "Анализ файла " (13)
inline constexpr std::string_view kAnalysisOf = "\x80\xAD\xA0\xAB\xA8\xA7 \xE4\xA0\xA9\xAB\xA0 ";
// "за " (3): before the day a report covers, "за 17.12.2026"
inline constexpr std::string_view kForDay = "\xA7\xA0 ";
// " Адpес          Пеpедано   Пpинято  Файлов      CPS  Calls" (58)
inline constexpr std::string_view kColumnHeader =
    " \x80\xA4p\xA5\xE1          \x8F\xA5p\xA5\xA4\xA0\xAD\xAE   \x8Fp\xA8\xAD\xEF\xE2\xAE  "
    "\x94\xA0\xA9\xAB\xAE\xA2      CPS  Calls";
// "Пеpедано...................... " (31)
inline constexpr std::string_view kSentTotal = "\x8F\xA5p\xA5\xA4\xA0\xAD\xAE...................... ";
// "Пpинято....................... " (31)
inline constexpr std::string_view kReceivedTotal = "\x8Fp\xA8\xAD\xEF\xE2\xAE....................... ";
// "Сpедняя эффективная скоpость.. " (31)
inline constexpr std::string_view kMeanSpeed =
    "\x91p\xA5\xA4\xAD\xEF\xEF \xED\xE4\xE4\xA5\xAA\xE2\xA8\xA2\xAD\xA0\xEF \xE1\xAA\xAEp\xAE\xE1\xE2\xEC.. ";
inline constexpr std::string_view kKilobytes = "Kb";
inline constexpr std::string_view kCps = " CPS";
inline constexpr std::string_view kNetSeparator = "                           ---";
inline constexpr std::string_view kClosing = " with *.*,";
inline constexpr std::string_view kSignaturePrefix = "  Kolvenath/BINKD ";

// "Тpаффик (Кб/час)" (16)
inline constexpr std::string_view kChartTitle = "\x92p\xA0\xE4\xE4\xA8\xAA (\x8A\xA1/\xE7\xA0\xE1)";
// "    Часы: 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3    " (61)
inline constexpr std::string_view kHourUnits =
    "    \x97\xA0\xE1\xEB: 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3    ";
inline constexpr std::string_view kHourTens = "                              1                   2          ";

inline constexpr char kRuleChar = '\xC4';     // ─
inline constexpr char kBarChar = '\xB1';      // ▒
inline constexpr char kAxisChar = '\xB3';     // │
inline constexpr char kCornerChar = '\xC0';   // └
inline constexpr char kEmptyCell = '.';

inline constexpr std::string_view kLineEnd = "\r\n";

}  // namespace kolv::report_texts
