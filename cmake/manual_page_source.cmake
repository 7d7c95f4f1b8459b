# The manual page of one program in one language, filled in from the one
# source both programs share in that language: man/kolvenath.1.in for
# English, man/kolvenath.LANGUAGE.1.in for the others. The page's path goes
# into page_var: man/PROGRAM.1, or man/LANGUAGE/PROGRAM.1, the layout that
# `man -l` and the installed man1 folders share.
set(KOLV_MANUAL_LANGUAGES en ru)

function(kolv_configure_manual_page program other_program language page_var)
  string(TOUPPER ${program} PROGRAM_TITLE)
  set(PROGRAM ${program})
  set(OTHER_PROGRAM ${other_program})
  set(BUILD_LABEL ${KOLV_LABEL_${program}})
  set(DOS_LABEL ${KOLV_LABEL_kolvdos})
  set(OS2_LABEL ${KOLV_LABEL_kolvos2})
  set(PACKAGE_VERSION ${KOLV_RELEASE})
  if(language STREQUAL "en")
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/man/kolvenath.1.in)
    set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1)
  else()
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/man/kolvenath.${language}.1.in)
    set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${language}/${program}.1)
  endif()
  configure_file(${source} ${page} @ONLY)
  set(${page_var} ${page} PARENT_SCOPE)
endfunction()
