#!/usr/bin/env python3
"""Writes expected/<case>.dos.txt and expected/<case>.os2.txt, the reports that
kolvdos and kolvos2 must write for the fixture logs of this directory.

Every figure of every case was worked out by hand from the lines of its log
and is written out below as it must appear: node lines, totals, mean speed,
chart scale and bar heights.  The helpers only pad fields, join the fixed
report lines and draw chart rows from a given list of heights; they compute
no figure.  The reports are code page 866 with CR LF line ends; the programs
get the log as the relative name "<case>.log", so line 3 shows exactly that.

Run after changing a case:  python3 tests/data/report/make_expected.py
"""

import pathlib
import re

HERE = pathlib.Path(__file__).resolve().parent
OUT = HERE / "expected"
# The release, from its one home.
RELEASE = re.search(r"^set\(KOLV_RELEASE (\S+)\)$",
                    (HERE.parents[2] / "cmake" / "version.cmake").read_text(),
                    re.MULTILINE).group(1)

# Fixed texts.  In the Russian words every "p" is the Latin letter p (0x70);
# the check in Encode() refuses a Cyrillic er anywhere in a report.
RULE = "─" * 58
HEADER = " Адpес          Пеpедано   Пpинято  Файлов      CPS  Calls"
SEPARATOR = " " * 27 + "---"
SENT_LABEL = "Пеpедано...................... "
RECEIVED_LABEL = "Пpинято....................... "
MEAN_LABEL = "Сpедняя эффективная скоpость.. "
CHART_TITLE = "Тpаффик (Кб/час)"
BASE_LINE = "       0 └" + "─" * 48 + " "
TENS_LINE = " " * 30 + "1" + " " * 19 + "2" + " " * 10
HOURS_LINE = "    Часы: 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3    "
SIGNATURE = {
    "dos": "  Kolvenath/BINKD for DOS v" + RELEASE,
    "os2": "  Kolvenath/BINKD for OS/2 v" + RELEASE,
}
MEAN_NO_NODES = "     0"  # the whole number 0 in width 6

assert len(HEADER) == 58 and len(BASE_LINE) == 59
assert len(TENS_LINE) == 61 and len(HOURS_LINE) == 61
assert len(SENT_LABEL) == len(RECEIVED_LABEL) == len(MEAN_LABEL) == 31


def Node(marker, address, sentKb, receivedKb, files, cps, calls):
    """One node line from its already worked-out fields; cps is the text of
    the rounded mean speed.  Only padding happens here."""
    return (marker + address.ljust(13) + str(sentKb).rjust(8) + "Kb" +
            str(receivedKb).rjust(8) + "Kb" + str(files).rjust(8) +
            cps.rjust(9) + str(calls).rjust(7))


def Chart(kbPerRow, heights):
    """The 14 chart lines.  kbPerRow is the scale in Kb (1 for 1024 bytes),
    so that the row labels read 10, 9 .. 1 times it; heights maps an hour to
    the number of bottom rows its bar fills (hours not named have none)."""
    lines = [CHART_TITLE]
    for row in range(1, 11):
        label = str((11 - row) * kbPerRow).rjust(8)
        cells = "".join(("▒" if heights.get(hour, 0) >= 11 - row else ".") * 2
                        for hour in range(24))
        lines.append(label + " │" + cells)
    return lines + [BASE_LINE, TENS_LINE, HOURS_LINE]


def Report(logName, build, nodes, sentKb, receivedKb, mean, chart):
    """mean is the text after the label: WriteFixed(.., 8, 2) or "     0"."""
    return (["Hello All!", "", "Анализ файла " + logName, RULE, HEADER, RULE] +
            nodes + [RULE,
                     SENT_LABEL + str(sentKb).rjust(6) + "Kb",
                     RECEIVED_LABEL + str(receivedKb).rjust(6) + "Kb",
                     MEAN_LABEL + mean + " CPS",
                     ""] +
            chart + ["", " with *.*,", "", SIGNATURE[build]])


def Encode(lines):
    text = "".join(line + "\r\n" for line in lines)
    assert "р" not in text, "Cyrillic er in a report text"
    return text.encode("cp866")


# Each case: the fixture's name and a function of the build ("dos" or "os2")
# giving the report's lines.  The comment before each case is the derivation.

CASES = {}


def Case(fn):
    CASES[fn.__name__] = fn
    return fn


# No byte at all: no node, both totals 0, no mean, chart at scale 1024 with no
# bar.
@Case
def empty(build):
    return Report("empty.log", build, [], 0, 0, MEAN_NO_NODES, Chart(1, {}))


# Only lines that miss the marking texts ("Rcvd:", "Sent:", "Call to",
# "call  to", "sent:" without a blank after it): the same as an empty log.
@Case
def chart_all_zero(build):
    return Report("chart_all_zero.log", build, [], 0, 0, MEAN_NO_NODES, Chart(1, {}))


# 2:5020/52@fidonet: one call, one file received, 3000 bytes at 1500 CPS at
# 14 o'clock.  3000/1024 = 2 Kb.  Mean 1500/1.  Hour 14: 3000/1024 = 2.93 -> 3.
@Case
def single_node(build):
    nodes = [Node(" ", "2:5020/52.0", 0, 2, 1, "1500", 1)]
    return Report("single_node.log", build, nodes, 0, 2, " 1500.00", Chart(1, {14: 3}))


# Met in the order 2:5030/1, 2:5020/20, 1:5020/1, 2:5020/10, 2:5030/1.1,
# 2:5030/2; listed by key.  A separator where the zone (1 -> 2) or the net
# (5020 -> 5030) changes, none between nodes or points of one net.
# Only 2:5020/10 has a file: 2048 bytes at 2048 CPS, 9 o'clock.
# Mean 2048/6 = 341.333.. -> 341.33.  Hour 9: 2048/1024 = 2.
@Case
def net_and_zone_separators(build):
    nodes = [
        Node(">", "1:5020/1.0", 0, 0, 0, "0", 1),
        SEPARATOR,
        Node(" ", "2:5020/10.0", 2, 0, 1, "2048", 1),
        Node(">", "2:5020/20.0", 0, 0, 0, "0", 2),
        SEPARATOR,
        Node(">", "2:5030/1.0", 0, 0, 0, "0", 1),
        Node(">", "2:5030/1.1", 0, 0, 0, "0", 1),
        Node(">", "2:5030/2.0", 0, 0, 0, "0", 1),
    ]
    return Report("net_and_zone_separators.log", build, nodes, 2, 0, "  341.33",
                  Chart(1, {9: 2}))


# 2:5020/52 only called (twice): marker ">", all else 0.  2:463/68 received
# one file, 4096 bytes at 4096 CPS at 22 o'clock: marker blank.
# 2:463/68 sorts first (net 463 < 5020); separator between the nets.
# Mean (4096 + 0)/2 = 2048.  Hour 22: 4096/1024 = 4.
@Case
def calls_only_node(build):
    nodes = [
        Node(" ", "2:463/68.0", 0, 4, 1, "4096", 0),
        SEPARATOR,
        Node(">", "2:5020/52.0", 0, 0, 0, "0", 2),
    ]
    return Report("calls_only_node.log", build, nodes, 0, 4, " 2048.00", Chart(1, {22: 4}))


# 2:5020/7: one file at 1000 CPS.  2:5020/8: files at 2000 and 2002 CPS, mean
# (2000*1 + 2002)/2 = 2001.  Mean (1000 + 2001)/2 = 1500.5 -> " 1500.50".
# Sent 1000 + 1000 = 2000 -> 1 Kb, received 1000 -> 0 Kb; each node 0 Kb.
# Hour 11: 3000/1024 = 2.93 -> 3.
@Case
def mean_1000_2001(build):
    nodes = [
        Node(" ", "2:5020/7.0", 0, 0, 1, "1000", 0),
        Node(" ", "2:5020/8.0", 0, 0, 2, "2001", 0),
    ]
    return Report("mean_1000_2001.log", build, nodes, 1, 0, " 1500.50", Chart(1, {11: 3}))


# 1023 bytes -> 0 Kb, 1024 -> 1 Kb, 2047 -> 1 Kb.  Totals: sent 1023 + 2047
# = 3070 -> 2 Kb, received 1024 + 2047 = 3071 -> 2 Kb.  Mean speeds 1023,
# 1024, 2047; (1023 + 1024 + 2047)/3 = 1364.666.. -> 1364.67.
# Hours: 8: 1023 -> 0.999 -> 1; 9: 1024 -> 1; 10: 4094 -> 3.998 -> 4.
@Case
def bytes_1023_1024_2047(build):
    nodes = [
        Node(" ", "2:5020/1.0", 0, 0, 1, "1023", 0),
        Node(" ", "2:5020/2.0", 0, 1, 1, "1024", 0),
        Node(" ", "2:5020/3.0", 1, 1, 2, "2047", 0),
    ]
    return Report("bytes_1023_1024_2047.log", build, nodes, 2, 2, " 1364.67",
                  Chart(1, {8: 1, 9: 1, 10: 4}))


# The CPS column rounds halves up in both builds: 0.5 -> 1, 2.5 -> 3,
# 1234.25 -> 1234, 99.5 -> 100.  Each node 1000 bytes sent (0 Kb), total 4000
# -> 3 Kb.  Mean (0.5 + 2.5 + 1234.25 + 99.5)/4 = 1336.75/4 = 334.1875
# -> 334.19.  Hours 0 to 3: 1000/1024 = 0.98 -> 1 each.
@Case
def cps_column_rounding(build):
    nodes = [
        Node(" ", "2:5020/1.0", 0, 0, 1, "1", 0),
        Node(" ", "2:5020/2.0", 0, 0, 1, "3", 0),
        Node(" ", "2:5020/3.0", 0, 0, 1, "1234", 0),
        Node(" ", "2:5020/4.0", 0, 0, 1, "100", 0),
    ]
    return Report("cps_column_rounding.log", build, nodes, 3, 0, "  334.19",
                  Chart(1, {0: 1, 1: 1, 2: 1, 3: 1}))


# The example node line: 2:5020/52.0 (written as 2:5020/52@fidonet,
# 2:5020/52.0@fidonet and 2:5020/52.0) with 10240 bytes sent, 2 x 1024
# received, 3 files, 2 calls.  Speeds 1234, 1235, 1234.5: mean 1234, then
# (1234 + 1235)/2 = 1234.5, then (1234.5*2 + 1234.5)/3 = 1234.5 -> "1235".
# Mean 1234.5/1 -> " 1234.50".  Hour 12: 10240 = 10 x 1024 -> 10; hour 13:
# 2048 -> 2.
@Case
def node_line_2_5020_52(build):
    nodes = [Node(" ", "2:5020/52.0", 10, 2, 3, "1235", 2)]
    return Report("node_line_2_5020_52.log", build, nodes, 10, 2, " 1234.50",
                  Chart(1, {12: 10, 13: 2}))


# 2:5020/1234.0 fills the 13 columns exactly (2048 bytes sent at 1024 CPS,
# one call); 2:5020/1234.12 has 14 characters and moves its line one column
# right (3072 bytes received at 1536 CPS).  Mean (1024 + 1536)/2 = 1280.
# Hour 16: 2048 + 3072 = 5120 -> 5.
@Case
def long_address(build):
    nodes = [
        Node(" ", "2:5020/1234.0", 2, 0, 1, "1024", 1),
        Node(" ", "2:5020/1234.12", 0, 3, 1, "1536", 0),
    ]
    return Report("long_address.log", build, nodes, 2, 3, " 1280.00", Chart(1, {16: 5}))


# A speed of 1234567890 CPS is wider than the 9 columns of its field and is
# written whole; so is the mean, 1234567890.00 in width 8.  1024 bytes
# received at 4 o'clock -> 1 Kb, height 1.
@Case
def wide_cps(build):
    nodes = [Node(" ", "2:5020/44.0", 0, 1, 1, "1234567890", 0)]
    return Report("wide_cps.log", build, nodes, 0, 1, "1234567890.00", Chart(1, {4: 1}))


# Keys: 2:5021/1 = 20502100010000, 2:5020/30000 = 20502300000000,
# 2:5020/40000 = 20502400000000, so 2:5021/1 comes first and a separator
# follows it (the net changes).  The DOS build keeps 16-bit address parts:
# 40000 shows as 40000 - 65536 = -25536 there, 40000 in the OS/2 build.
# 2:5020/40000 has one file: 1024 bytes at 512 CPS, 18 o'clock.
# Mean (0 + 0 + 512)/3 = 170.666.. -> 170.67.
@Case
def node_above_32767(build):
    node40000 = "2:5020/-25536.0" if build == "dos" else "2:5020/40000.0"
    nodes = [
        Node(">", "2:5021/1.0", 0, 0, 0, "0", 1),
        SEPARATOR,
        Node(">", "2:5020/30000.0", 0, 0, 0, "0", 1),
        Node(" ", node40000, 1, 0, 1, "512", 1),
    ]
    return Report("node_above_32767.log", build, nodes, 1, 0, "  170.67", Chart(1, {18: 1}))


# Eight files at 50000 CPS: the byte totals of a node and of the report are
# 64-bit and pass 2^31 and 2^32 with their true values.
# 2:5020/1 receives 3 x 1000000000 = 3000000000 bytes: /1024 = 2929687.5
#   -> 2929687 Kb; 3 files.
# 2:5020/2 is sent 2 x 1000000000 -> 1953125 Kb and receives 1500000000
#   -> 1464843.75 -> 1464843 Kb; 3 files.
# 2:5020/3 is sent 1000000000 + 2000000000 = 3000000000 -> 2929687 Kb; 2 files.
# Sent total 2000000000 + 3000000000 = 5000000000 (past 2^32) -> 4882812.5
# -> 4882812 Kb; received total 3000000000 + 1500000000 = 4500000000 ->
# 4394531.25 -> 4394531 Kb: seven digits, wider than the 6 columns.
# Mean 50000 over three nodes of 50000.
# Hours 1 to 5 hold 1000000000, hour 6 3000000000, hour 7 1500000000.
# 3000000000/2^28 = 11.2 > 10, 3000000000/2^29 = 5.59 -> scale 2^29 bytes =
# 524288 Kb per row.  Heights: 1000000000/2^29 = 1.86 -> 2; 5.59 -> 6;
# 1500000000/2^29 = 2.79 -> 3.
@Case
def totals_past_4_gib(build):
    nodes = [
        Node(" ", "2:5020/1.0", 0, 2929687, 3, "50000", 0),
        Node(" ", "2:5020/2.0", 1953125, 1464843, 3, "50000", 0),
        Node(" ", "2:5020/3.0", 2929687, 0, 2, "50000", 0),
    ]
    return Report("totals_past_4_gib.log", build, nodes, 4882812, 4394531, "50000.00",
                  Chart(524288, {1: 2, 2: 2, 3: 2, 4: 2, 5: 2, 6: 6, 7: 3}))


# Size words past 32 bits, all at 1000 CPS.
# 2:5020/1 is sent 2147483648 (2^31) bytes: a decimal text too large for
#   32 bits counts with its true value -> 2097152 Kb.
# 2:5020/2 receives 9223372036854775807 (2^63 - 1) bytes -> /1024 =
#   2^53 - 1/1024 -> 9007199254740991 Kb, 16 digits: the line widens.
# 2:5020/3 is sent 9223372036854775808 (2^63), too large even for 64 bits
#   -> 0; it receives $FFFFFFFF, read as before: -1 -> -1/1024 = 0 Kb.
#   2 files, mean 1000.
# 2:5020/4 is sent "3000000000x": not only too large -> 0.
# Sent total 2^31 -> 2097152 Kb; received total 2^63 - 1 - 1 = 2^63 - 2 ->
# 9007199254740991 Kb.  Mean 1000 over four nodes of 1000: " 1000.00".
# Hours: 1 holds 2^31, 2 holds 2^63 - 1, 3 holds -1, 4 holds 0.  The scale
# doubles while (2^63 - 1)/scale > 10: 2^59 gives 15.99.., 2^60 gives
# 7.99.. -> scale 2^60 bytes = 2^50 = 1125899906842624 Kb per row, labels
# up to 17 digits.  Height of hour 2: 7.99.. -> 8; hour 1: 2^31/2^60 -> 0;
# hour 3: -1/2^60 -> 0.
@Case
def sizes_past_32_bits(build):
    nodes = [
        Node(" ", "2:5020/1.0", 2097152, 0, 1, "1000", 0),
        Node(" ", "2:5020/2.0", 0, 9007199254740991, 1, "1000", 0),
        Node(" ", "2:5020/3.0", 0, 0, 2, "1000", 0),
        Node(" ", "2:5020/4.0", 0, 0, 1, "1000", 0),
    ]
    return Report("sizes_past_32_bits.log", build, nodes, 2097152, 9007199254740991, " 1000.00",
                  Chart(1125899906842624, {2: 8}))


# Negative sizes: Kb toward zero, never down.
# 2:5020/1 is sent 512 and $FFFFF800 (the 32-bit pattern of -2048) at 10
#   o'clock: -1536 bytes -> -1.5 -> -1 Kb (not -2).  2 files at 1000 CPS.
# 2:5020/2 receives -1023 bytes -> -0.999 -> 0 Kb (not -1).  1000 CPS.
# 2:5020/3 receives -2047 bytes -> -1.999 -> -1 Kb (not -2).  3000 CPS.
# Sent total -1536 -> -1 Kb; received total -1023 - 2047 = -3070 -> -2.998
# -> -2 Kb (not -3).  Mean (1000 + 1000 + 3000)/3 = 1666.666.. -> 1666.67.
# Hours 10: -1536, 11: -1023, 12: -2047, the others 0: the maximum is 0,
# the scale 1024, and no height is above 0: no bar.
@Case
def negative_node_bytes(build):
    nodes = [
        Node(" ", "2:5020/1.0", -1, 0, 2, "1000", 0),
        Node(" ", "2:5020/2.0", 0, 0, 1, "1000", 0),
        Node(" ", "2:5020/3.0", 0, -1, 1, "3000", 0),
    ]
    return Report("negative_node_bytes.log", build, nodes, -1, -2, " 1666.67", Chart(1, {}))


# The sample sent line: 5000 bytes at 1000 CPS to 9:123/45.6 at 7 o'clock.
# 5000/1024 = 4 Kb.  Hour 7: 5000/1024 = 4.88 -> 5 rows, scale 1024.
@Case
def chart_hour7_5000(build):
    nodes = [Node(" ", "9:123/45.6", 4, 0, 1, "1000", 0)]
    return Report("chart_hour7_5000.log", build, nodes, 4, 0, " 1000.00", Chart(1, {7: 5}))


# Hour 15: 5120 sent + 5120 received = 10240, exactly 10 x 1024: scale stays
# 1024, full bar.  Hour 16: 1024 -> 1.  Speeds 2560, 5120, 1024: mean 2560,
# 3840, then (3840*2 + 1024)/3 = 2901.33.. -> "2901", mean " 2901.33".
# Sent 5120 -> 5 Kb, received 6144 -> 6 Kb.
@Case
def chart_exactly_10k(build):
    nodes = [Node(" ", "2:5020/70.0", 5, 6, 3, "2901", 0)]
    return Report("chart_exactly_10k.log", build, nodes, 5, 6, " 2901.33",
                  Chart(1, {15: 10, 16: 1}))


# Hour 17: 10241 > 10 x 1024, scale 2048: 10241/2048 = 5.0005 -> 5; hour 18:
# 4096/2048 = 2.  Labels 20, 18 .. 2.  Speeds 10241 and 4096: mean 7168.5 ->
# "7169".  Sent 14337 -> 14 Kb.
@Case
def chart_10k_plus_one(build):
    nodes = [Node(" ", "2:5020/72.0", 14, 0, 2, "7169", 0)]
    return Report("chart_10k_plus_one.log", build, nodes, 14, 0, " 7168.50",
                  Chart(2, {17: 5, 18: 2}))


# Hour 19: 100000; 100000/8192 = 12.2 > 10, 100000/16384 = 6.1 -> scale
# 16384 (16 Kb per row), height 6.  Hour 20: 40000/16384 = 2.44 -> 2.
# Speeds 25000 and 20000: mean 22500.  Received 140000 -> 136 Kb.
@Case
def chart_100000(build):
    nodes = [Node(" ", "2:5020/73.0", 0, 136, 2, "22500", 0)]
    return Report("chart_100000.log", build, nodes, 0, 136, "22500.00",
                  Chart(16, {19: 6, 20: 2}))


# Hour 23: 8000 + 6000 = 14000 is the maximum: 14000/1024 = 13.7 > 10,
# scale 2048, 14000/2048 = 6.84 -> 7.  Hour 0: 3000/2048 = 1.46 -> 1.
# Speeds 3000, 4000, 3000: mean 3000, 3500, (3500*2 + 3000)/3 = 3333.33..
# Sent 11000 -> 10 Kb, received 6000 -> 5 Kb.
@Case
def chart_busiest_hour23(build):
    nodes = [Node(" ", "2:5020/74.0", 10, 5, 3, "3333", 0)]
    return Report("chart_busiest_hour23.log", build, nodes, 10, 5, " 3333.33",
                  Chart(2, {0: 1, 23: 7}))


# Hour 5: 512/1024 = 0.5, a tie: 0 rows in the DOS build (to even), 1 in the
# OS/2 build (away from zero).  Hour 6: 1536/1024 = 1.5 -> 2 in both.
# Speeds 512 and 1536: mean 1024.  Received 2048 -> 2 Kb.
@Case
def chart_tie_512(build):
    heights = {5: 0, 6: 2} if build == "dos" else {5: 1, 6: 2}
    nodes = [Node(" ", "2:5020/80.0", 0, 2, 2, "1024", 0)]
    return Report("chart_tie_512.log", build, nodes, 0, 2, " 1024.00", Chart(1, heights))


# Hour 20: 2560/1024 = 2.5 -> DOS 2, OS/2 3.  Hour 21: 4608/1024 = 4.5 ->
# DOS 4, OS/2 5.  Speeds 1280 and 2304: mean 1792.  Sent 7168 -> 7 Kb.
@Case
def chart_tie_2560(build):
    heights = {20: 2, 21: 4} if build == "dos" else {20: 3, 21: 5}
    nodes = [Node(" ", "2:5020/81.0", 7, 0, 2, "1792", 0)]
    return Report("chart_tie_2560.log", build, nodes, 7, 0, " 1792.00", Chart(1, heights))


# Two files of 2000000000 bytes received from 2:5020/90 at 10 o'clock: the
# hour's counter is 4000000000 (64-bit), 4000000000/2^28 = 14.9 > 10,
# 4000000000/2^29 = 7.45 -> scale 2^29 bytes = 524288 Kb per row, height 7;
# the top label 10 x 524288 = 5242880 needs all 8 columns but one.
# The node's received bytes are 64-bit: 4000000000/1024 = 3906250 Kb, wider
# than the total's 6 columns.
# Speeds 100000 twice: mean 100000, wider than the 8 columns of the mean.
@Case
def chart_scale_2_29(build):
    nodes = [Node(" ", "2:5020/90.0", 0, 3906250, 2, "100000", 0)]
    return Report("chart_scale_2_29.log", build, nodes, 0, 3906250, "100000.00",
                  Chart(524288, {10: 7}))


# Exactly one 4096-byte block with CR LF line ends: a call and one file of
# 3000 bytes sent at 3000 CPS at 21 o'clock, then lines that count nothing.
# 3000/1024 = 2 Kb; hour 21: 2.93 -> 3.
@Case
def block_4096_crlf(build):
    nodes = [Node(" ", "2:5020/96.0", 2, 0, 1, "3000", 1)]
    return Report("block_4096_crlf.log", build, nodes, 2, 0, " 3000.00", Chart(1, {21: 3}))


def main():
    OUT.mkdir(exist_ok=True)
    for name, lines in sorted(CASES.items()):
        assert (HERE / (name + ".log")).is_file(), name + ".log is missing"
        for build in ("dos", "os2"):
            (OUT / f"{name}.{build}.txt").write_bytes(Encode(lines(build)))
    print(f"{len(CASES)} cases written to {OUT}")


if __name__ == "__main__":
    main()
