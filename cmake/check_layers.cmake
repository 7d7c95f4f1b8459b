# Fails when a file of the program includes one from a layer above its own,
# or another folder's internal header:
#   cmake -DKOLV_SRC=/absolute/path/to/src -P cmake/check_layers.cmake
# From the top down; each layer may include its own files and those of the
# layers below it. Under them all the ground floor, whose folders include
# only their own files and those of the folders they stand on: text (the
# number texts, the byte scans) on numeric (the working precision and the
# wrap-around sums); failure alone.
# A header named *_internal.h is its folder's own: what the folder's files
# share and no other folder may use (platform/system_io_internal.h beside the
# public platform/system_io.h).
# Both forms of include are read: src is on the include path, so <log/words.h>
# reaches a file of the program as surely as "log/words.h" does.
cmake_minimum_required(VERSION 3.25)
set(layers run report analysis log feed compression platform)
set(ground text numeric failure)
set(text_stands_on numeric)
set(numeric_stands_on "")
set(failure_stands_on "")

# A relative path would be taken from wherever cmake runs, and a wrong one
# reads no file: a check that read nothing has passed nothing.
if(NOT KOLV_SRC OR NOT IS_ABSOLUTE "${KOLV_SRC}" OR NOT IS_DIRECTORY "${KOLV_SRC}")
  message(FATAL_ERROR "KOLV_SRC must be the absolute path of the program's src folder, not '${KOLV_SRC}'")
endif()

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

# The folders of src: an include <folder/...> of one of them is the
# program's own; any other with <...> is the system's or a library's.
file(GLOB entries LIST_DIRECTORIES true RELATIVE ${KOLV_SRC} ${KOLV_SRC}/*)
set(folders "")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY ${KOLV_SRC}/${entry})
    list(APPEND folders ${entry})
  endif()
endforeach()

file(GLOB_RECURSE files RELATIVE ${KOLV_SRC} ${KOLV_SRC}/*.h ${KOLV_SRC}/*.cpp)
list(LENGTH files count)
if(count EQUAL 0)
  message(FATAL_ERROR "No file of the program found in ${KOLV_SRC}")
endif()

set(faults "")
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" folder ${file})
  rank_of(${folder} own)
  file(STRINGS ${KOLV_SRC}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"].*$" "\\1;\\2" parts "${line}")
    list(GET parts 0 form)
    list(GET parts 1 path)
    # A name without a folder is the system's (<vector>) or one beside the
    # file itself ("stream_codec.h" is not written, but would be its own).
    if(NOT path MATCHES "/")
      continue()
    endif()
    string(REGEX MATCH "^[^/]+" included "${path}")
    if(NOT included IN_LIST folders)
      # <sys/stat.h>, <isa-l/igzip_lib.h>; but "../x.h" or "other/x.h" would
      # pass the layers by.
      if(form STREQUAL "\"")
        string(APPEND faults "  src/${file}: ${line} (no folder of src)\n")
      endif()
      continue()
    endif()
    if(included STREQUAL folder)
      continue()
    endif()
    if(path MATCHES "_internal\\.h$")
      string(APPEND faults "  src/${file}: ${line} (src/${included}'s own)\n")
      continue()
    endif()
    rank_of(${included} other)
    # A smaller rank is a higher layer.
    if(own EQUAL 100)
      if(NOT included IN_LIST ${folder}_stands_on)
        string(APPEND faults "  src/${file}: ${line}\n")
      endif()
    elseif(other LESS own)
      string(APPEND faults "  src/${file}: ${line}\n")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Includes that break the layers:\n${faults}")
endif()
list(JOIN layers ", " layer_list)
list(JOIN ground ", " ground_list)
message(STATUS "Layers in order: ${layer_list}; then the ground floor: ${ground_list}. ${count} files read")
