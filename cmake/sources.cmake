# The programs' sources, one list for everything that builds them: the two
# programs, the tests and the fuzz targets. Paths are absolute, so that any
# project may include this file.

set(KOLV_SRC ${CMAKE_CURRENT_LIST_DIR}/../src)
cmake_path(NORMAL_PATH KOLV_SRC)

# The working precision, also built alone to hold it against the x87 unit.
set(KOLV_EXTENDED_SOURCES ${KOLV_SRC}/numeric/extended.cpp ${KOLV_SRC}/numeric/extended_soft.cpp)

# Everything but the two mains, the system-specific files and the optional
# decompressors.
set(KOLV_CORE_SOURCES
  ${KOLV_EXTENDED_SOURCES}
  ${KOLV_SRC}/text/number_text.cpp
  ${KOLV_SRC}/text/byte_masks.cpp
  ${KOLV_SRC}/platform/output_stream.cpp
  ${KOLV_SRC}/compression/decompression.cpp
  ${KOLV_SRC}/compression/gzip_codec.cpp
  ${KOLV_SRC}/feed/log_bytes.cpp
  ${KOLV_SRC}/feed/read_ahead.cpp
  ${KOLV_SRC}/feed/log_blocks.cpp
  ${KOLV_SRC}/feed/log_opening.cpp
  ${KOLV_SRC}/feed/day_start.cpp
  ${KOLV_SRC}/feed/log_pieces.cpp
  ${KOLV_SRC}/feed/cache_lines.cpp
  ${KOLV_SRC}/log/log_reader.cpp
  ${KOLV_SRC}/log/piece_lines.cpp
  ${KOLV_SRC}/log/node_address.cpp
  ${KOLV_SRC}/log/binkd_line.cpp
  ${KOLV_SRC}/analysis/real6.cpp
  ${KOLV_SRC}/analysis/node_table.cpp
  ${KOLV_SRC}/analysis/line_markers.cpp
  ${KOLV_SRC}/analysis/calendar_date.cpp
  ${KOLV_SRC}/analysis/yesterday_stretch.cpp
  ${KOLV_SRC}/analysis/log_analysis.cpp
  ${KOLV_SRC}/analysis/piece_analysis.cpp
  ${KOLV_SRC}/report/report.cpp
  ${KOLV_SRC}/report/traffic_chart.cpp
  ${KOLV_SRC}/run/program_run.cpp
  ${KOLV_SRC}/run/progress_lines.cpp
  ${KOLV_SRC}/run/report_target.cpp
  ${KOLV_SRC}/run/report_output.cpp
  ${KOLV_SRC}/run/run_parameters.cpp
  ${KOLV_SRC}/run/usage.cpp
)

# The platform layer: one file per system for the same small interface.
foreach(part system_io system_texts process report_file local_clock log_access)
  list(APPEND KOLV_POSIX_SOURCES ${KOLV_SRC}/platform/${part}_posix.cpp)
  list(APPEND KOLV_WINDOWS_SOURCES ${KOLV_SRC}/platform/${part}_windows.cpp)
endforeach()

# One decoder per optional library.
set(KOLV_ISAL_SOURCES ${KOLV_SRC}/compression/gzip_isal_codec.cpp)
set(KOLV_XZ_SOURCES ${KOLV_SRC}/compression/xz_codec.cpp)
set(KOLV_BZIP2_SOURCES ${KOLV_SRC}/compression/bzip2_codec.cpp)
set(KOLV_ZSTD_SOURCES ${KOLV_SRC}/compression/zstd_codec.cpp)

set(KOLV_DOS_MAIN ${KOLV_SRC}/run/main_dos.cpp)
set(KOLV_OS2_MAIN ${KOLV_SRC}/run/main_os2.cpp)
