// What the piece analysis offers tests alone: how many of its threads are
// still at work, so that a test can see that none runs on after a run.
#pragma once

namespace kolv {

struct PieceAnalysisTesting {
  // Threads started by the analysis that have not yet left its work.
  static int ThreadsAtWork();
};

}  // namespace kolv
