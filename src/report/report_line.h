// The report is written line by line: each line is assembled in a text,
// ended by CR LF and written whole.
#pragma once

#include <string>

#include "platform/output_stream.h"
#include "report/report_texts.h"

namespace kolv {

// Ends the assembled line, writes it and empties the text for the next one.
inline void EndLine(OutputStream& out, std::string& line) {
  line += report_texts::kLineEnd;
  out.Write(line);
  line.clear();
}

}  // namespace kolv
