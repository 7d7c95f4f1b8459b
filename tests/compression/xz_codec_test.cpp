// The xz decoder on machines of other sizes than this one. Built only where
// the build reads xz.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compression/stream_codec.h"
#include "support/compressed.h"
#include "support/process_runner.h"
#include "support/run_texts.h"

namespace kolv {
namespace {

// What the codec makes of the data, given whole, up to the end of the
// stream or to where it neither takes nor makes a byte.
std::string DecodeAll(StreamCodec& codec, const std::string& data) {
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  std::vector<unsigned char> out(65536);
  std::string bytes;
  size_t at = 0;
  for (;;) {
    const CodecStep step = codec.Decode(in + at, data.size() - at, out.data(), out.size());
    at += step.consumed;
    bytes.append(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(step.produced));
    if (step.streamEnded || (step.consumed == 0 && step.produced == 0)) return bytes;
  }
}

// The number of blocks in the xz data, as xz itself lists them.
size_t BlocksIn(const std::string& data) {
  test::ScratchDir dir;
  test::WriteFileBytes(dir.File("log.xz"), data);
  const test::ProcessResult list = test::RunProcess(test::FindCommand("xz"), {"--robot", "--list", dir.File("log.xz")});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  // "file", the number of streams, the number of blocks, ...
  const size_t line = list.out.find("\nfile\t");
  if (line == std::string::npos) return 0;
  const size_t blocks = list.out.find('\t', line + 6) + 1;
  return std::stoul(list.out.substr(blocks));
}

// A log that xz -T2 wrote in several blocks is decoded in threads where a
// quarter of the machine's memory holds them, and in one thread where it
// holds not even one: a machine with little memory reads it all the same,
// and never refuses it for want of memory.
TEST(XzDecoder, ALogOfSeveralBlocksIsReadOnAMachineWithLittleMemory) {
  const std::string log = test::LogOfSize(300000, "\r\n", test::kTrafficLines);
  const std::string data =
      test::Compress({CompressionFormat::Xz, "xz", ".xz", {"-T2", "--block-size=16KiB"}, "InBlocks"}, log);
  ASSERT_GT(BlocksIn(data), 1u);
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  struct Case {
    const char* what;
    XzMachine machine;
  };
  // A block of xz's default level needs about 9 MiB to decode: its 8 MiB
  // dictionary and the buffers.
  const std::vector<Case> cases = {
      {"2 cores, 1 GiB: a thread for each core", {2, 1024 * kMiB}},
      {"2 cores, 16 MiB: no room for a thread in a quarter of it", {2, 16 * kMiB}},
      {"4 cores, memory not known", {4, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      const std::unique_ptr<StreamCodec> codec = MakeXzCodec(c.machine);
      EXPECT_TRUE(DecodeAll(*codec, data) == log);
    } catch (const DecompressionFault& fault) {
      ADD_FAILURE() << (fault.kind == DecompressionFault::Kind::NoMemory ? "refused for want of memory"
                                                                           : "refused as damaged or truncated")
                    << " " << fault.detail;
    }
  }
}

}  // namespace
}  // namespace kolv
