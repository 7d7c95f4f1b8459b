// What the output stream offers tests alone: writing into memory. Included
// by the tests, the fuzz targets and the run's captured runs, which exist
// for them.
#pragma once

#include <string>

namespace kolv {

class OutputStream;

struct OutputStreamTesting {
  // The stream is open and appends what it writes out to capture.
  static void OpenCapture(OutputStream& stream, std::string* capture);
};

}  // namespace kolv
