# The manual page of one program, filled in from the one source both
# programs share; the page's path goes into page_var.
function(kolv_configure_manual_page program other_program build_label page_var)
  string(TOUPPER ${program} PROGRAM_TITLE)
  set(PROGRAM ${program})
  set(OTHER_PROGRAM ${other_program})
  set(BUILD_LABEL ${build_label})
  set(PACKAGE_VERSION ${KOLV_RELEASE})
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/man/kolvenath.1.in ${page} @ONLY)
  set(${page_var} ${page} PARENT_SCOPE)
endfunction()
