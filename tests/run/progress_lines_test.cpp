// The progress lines as the run writes them: the position in decimal, then
// " bytes analyzed..." and a carriage return, each line whole, for any
// position a log can reach.
#include "run/progress_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/output_stream.h"
#include "platform/output_stream_testing.h"

namespace kolv {
namespace {

TEST(ProgressLines, EachBlockReadGivesOneLineEndedByACarriageReturn) {
  std::string written;
  OutputStream out;
  OutputStreamTesting::OpenCapture(out, &written);
  ProgressLines lines(out);
  for (const uint64_t position : {uint64_t{0}, uint64_t{4096}, (uint64_t{1} << 32) + 4096, UINT64_MAX}) {
    lines.BlockRead(position);
  }
  out.Close();
  EXPECT_EQ(written,
            "0 bytes analyzed...\r"
            "4096 bytes analyzed...\r"
            "4294971392 bytes analyzed...\r"
            "18446744073709551615 bytes analyzed...\r");
}

}  // namespace
}  // namespace kolv
