// A pseudo-terminal for the tests that give a program a terminal as its
// standard input or output: the master side for the test to type into and
// read from, the terminal side for the program.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace kolv::test {

struct PseudoTerminal {
  int master = -1;    // below 0: the system has no pseudo-terminals
  int terminal = -1;  // below 0 with a master: it could not be opened
};

inline PseudoTerminal OpenPseudoTerminal() {
  PseudoTerminal pty;
  pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.master < 0 || grantpt(pty.master) != 0 || unlockpt(pty.master) != 0) return pty;
  pty.terminal = open(ptsname(pty.master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  return pty;
}

}  // namespace kolv::test
