# The layer check must refuse what it is there to refuse: a copy of the
# program's sources with one include planted at a time, each of which it
# must name. Also refused: a path it cannot read from wherever it runs.
#   cmake -DKOLV_SRC=/absolute/path/to/src -DKOLV_CHECK=/absolute/path/to/check_layers.cmake
#         -DKOLV_SCRATCH=/absolute/scratch/folder -P tests/cmake/check_layers_test.cmake
cmake_minimum_required(VERSION 3.25)

# Runs the check on `source`; fails unless it fails with `expected` in its words.
function(expect_refused what source expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -DKOLV_SRC=${source} -P ${KOLV_CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${out}${err}" "${expected}" at)
  if(result EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "The layer check let ${what} pass (exit ${result}):\n${out}${err}")
  endif()
  message(STATUS "Refused: ${what}")
endfunction()

# `line` put in front of `file` in a fresh copy of the sources: the check
# must name the two.
function(expect_planted_include_refused what file line)
  set(copy ${KOLV_SCRATCH}/layer_check_src)
  file(REMOVE_RECURSE ${copy})
  file(COPY ${KOLV_SRC}/ DESTINATION ${copy})
  file(READ ${copy}/${file} text)
  file(WRITE ${copy}/${file} "${line}\n${text}")
  expect_refused("${what}" ${copy} "src/${file}: ${line}")
  file(REMOVE_RECURSE ${copy})
endfunction()

expect_planted_include_refused("an upward include between angle brackets" log/node_address.cpp "#include <report/report.h>")
expect_planted_include_refused("an upward include between quotes" log/node_address.cpp "#include \"report/report.h\"")
expect_planted_include_refused("an include past the folders" log/node_address.cpp "#include \"../report/report.h\"")
expect_planted_include_refused("a ground floor folder that includes its neighbour" text/number_text.cpp
                               "#include \"failure/run_ends.h\"")
expect_planted_include_refused("the working precision that includes the number texts" numeric/extended.cpp
                               "#include \"text/number_text.h\"")
expect_planted_include_refused("another folder's internal header" feed/log_bytes.cpp
                               "#include \"platform/system_io_internal.h\"")

expect_refused("a relative path" src "must be the absolute path")
file(MAKE_DIRECTORY ${KOLV_SCRATCH}/layer_check_empty)
expect_refused("a folder without sources" ${KOLV_SCRATCH}/layer_check_empty "No file of the program")
file(REMOVE_RECURSE ${KOLV_SCRATCH}/layer_check_empty)
