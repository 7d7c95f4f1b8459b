# What every build of the program's sources says alike, the programs' own
# (CMakeLists.txt) and the fuzz targets' (fuzz/CMakeLists.txt): the language,
# the warnings, the arithmetic's flags, the programs' labels and gzip through
# ISA-L. Included after cmake/version.cmake and cmake/sources.cmake.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

add_compile_options(-Wall -Wextra -Wpedantic)
# The report figures are defined to the last bit of x87 extended arithmetic:
# no contraction into fused operations, no value-changing optimisations.
add_compile_options(-ffp-contract=off -fno-fast-math)

# Each program's label, as the release names it (cmake/version.cmake).
add_compile_definitions(KOLV_DOS_LABEL="${KOLV_LABEL_kolvdos}" KOLV_OS2_LABEL="${KOLV_LABEL_kolvos2}")

# Intel's ISA-L inflates gzip about three times as fast as zlib. Sets
# KOLV_ISAL_FOUND: whether its header and library are installed.
macro(kolv_find_isal)
  find_path(KOLV_ISAL_INCLUDE_DIR isa-l/igzip_lib.h)
  find_library(KOLV_ISAL_LIBRARY isal)
  if(KOLV_ISAL_INCLUDE_DIR AND KOLV_ISAL_LIBRARY)
    set(KOLV_ISAL_FOUND ON)
  else()
    set(KOLV_ISAL_FOUND OFF)
  endif()
endmacro()

# The gzip decoder through ISA-L built into target, which then reads gzip
# through it first.
function(kolv_read_gzip_through_isal target)
  target_sources(${target} PRIVATE ${KOLV_ISAL_SOURCES})
  target_include_directories(${target} PRIVATE ${KOLV_ISAL_INCLUDE_DIR})
  target_link_libraries(${target} PUBLIC ${KOLV_ISAL_LIBRARY})
  target_compile_definitions(${target} PRIVATE KOLV_HAVE_ISAL=1)
endfunction()
