// The whole log analysed on several processors: threads cut the log's
// pieces into lines and read the walks of the lines side by side; one
// thread counts them in the log's order, and writes the progress lines as
// it passes each block, so that the figures, every rounding and every line
// written are those of one reader taking the log from its first byte.
#pragma once

#include <memory>

#include "analysis/traffic_figures.h"
#include "feed/log_blocks.h"
#include "feed/log_pieces.h"
#include "log/progress_sink.h"

namespace kolv {

// The most threads that cut one log.
inline constexpr int kMostCuttingThreads = 8;

// Analyses the whole log: threads (1 to kMostCuttingThreads) cut it, this
// one among them, which also counts. Once the pieces end, this thread reads
// the rest of the log in blocks, as one reader goes on; those blocks are
// given back, for their warnings. Throws RunStop and IoFailure where one
// reader would, after the same progress lines; no thread of the analysis
// runs on once it has returned or thrown.
std::unique_ptr<LogBlocks> AnalyseLogInPieces(LogPieces& pieces, ProgressSink& progress, TrafficFigures& figures,
                                              int threads);

}  // namespace kolv
