// A pseudo-terminal for the tests that give a program a terminal as its
// standard input or output: the master side for the test to type into and
// read from, the terminal side for the program, in the mode the test sets.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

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

// A pseudo-terminal whose terminal side is in the mode that setMode makes
// of the one it opens in; pty.master stays below 0 where the system has
// none, for the test to skip.
inline void OpenTerminalInMode(PseudoTerminal& pty, const std::function<void(termios&)>& setMode) {
  pty = OpenPseudoTerminal();
  if (pty.master < 0) return;
  ASSERT_GE(pty.terminal, 0);
  termios mode{};
  ASSERT_EQ(tcgetattr(pty.terminal, &mode), 0);
  setMode(mode);
  ASSERT_EQ(tcsetattr(pty.terminal, TCSANOW, &mode), 0);
}

}  // namespace kolv::test
