# node_figures.awk: the per-node traffic figures of a binkd log, gathered in
# one pass the way a sysop would script them. It is the yardstick the
# benchmark holds the report programs against: it does the same work per line
# (look for the marker, split the words, find the fields, update a table per
# node) but writes a plain list instead of the report.
#
#   awk -f node_figures.awk binkd.log
#
# Per node: calls ("] call to " lines); files and bytes sent (" sent: ") and
# received (" rcvd: "); the running mean of the CPS figures of all its files.
# Per hour of day: the bytes of all files, both ways. Nodes are told apart by
# zone:net/node.point, the @domain left off; they are listed unsorted.

index($0, "] call to ") {
    for (i = 1; i < NF; i++)
        if ($i == "call" && $(i + 1) == "to")
            break
    addr = $(i + 2)
    sub(/@.*/, "", addr)
    calls[addr]++
    known[addr] = 1
}

index($0, " sent: ") { transfer("sent:", "s") }
index($0, " rcvd: ") { transfer("rcvd:", "r") }

# A line like
#   + 15 Mar 07:01:02 [77] sent: a.pkt (5000, 1000.00 CPS, 9:123/45.6@fidonet)
# the time word is the first with its colon in third place.
function transfer(kind, way,    i, hour, word, size, cps, addr, n) {
    for (i = 1; i <= NF; i++)
        if (index($i, ":") == 3)
            break
    hour = substr($i, 1, 2) + 0
    for (; i <= NF; i++)
        if ($i == kind)
            break
    word = $(i + 2)
    size = substr(word, 2, length(word) - 2) + 0
    cps = $(i + 3) + 0
    addr = $(i + 5)
    addr = substr(addr, 1, length(addr) - 1)
    sub(/@.*/, "", addr)
    known[addr] = 1
    bytes[way, addr] += size
    files[way, addr]++
    n = files["s", addr] + files["r", addr]
    meancps[addr] = (meancps[addr] * (n - 1) + cps) / n
    hourly[hour] += size
}

END {
    printf "%-24s %6s %14s %7s %14s %7s %12s\n", "node", "calls", "sent bytes", "files", "rcvd bytes", "files", "mean CPS"
    for (addr in known)
        printf "%-24s %6d %14.0f %7d %14.0f %7d %12.2f\n", addr, calls[addr], \
            bytes["s", addr], files["s", addr], bytes["r", addr], files["r", addr], meancps[addr]
    for (h = 0; h < 24; h++)
        printf "hour %02d %16.0f\n", h, hourly[h]
}
