# Fails when a file of the program includes one from a layer above its own:
#   cmake -DKOLV_SRC=src -P cmake/check_layers.cmake
# From the top down; each layer may include its own files and those of the
# layers below it. text and failure are the ground floor, beside each other.
set(layers run report analysis log feed compression platform)
set(ground text failure)

function(rank_of folder result)
  list(FIND layers ${folder} index)
  if(index EQUAL -1)
    list(FIND ground ${folder} index)
    if(index EQUAL -1)
      message(FATAL_ERROR "src/${folder} is in no layer: add it to cmake/check_layers.cmake")
    endif()
    set(index 100)
  endif()
  set(${result} ${index} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE ${KOLV_SRC} ${KOLV_SRC}/*.h ${KOLV_SRC}/*.cpp)
set(faults "")
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" folder ${file})
  rank_of(${folder} own)
  file(STRINGS ${KOLV_SRC}/${file} includes REGEX "^#include \"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^/\"]+)/.*$" "\\1" included "${line}")
    if(included STREQUAL folder OR included MATCHES "^#")
      continue()
    endif()
    rank_of(${included} other)
    # A smaller rank is a higher layer; the ground floor's files include
    # only their own.
    if(other LESS own OR (own EQUAL 100 AND NOT included STREQUAL folder))
      string(APPEND faults "  src/${file}: ${line}\n")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Includes from a layer above:\n${faults}")
endif()
message(STATUS "Layers in order: ${layers}, then ${ground}")
