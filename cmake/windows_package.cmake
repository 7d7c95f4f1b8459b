# The Windows ZIP: both programs, each one's manual as plain text and the
# README. Only for Windows builds; other package formats keep their own
# settings.
include(${CMAKE_CURRENT_LIST_DIR}/manual_page_source.cmake)
find_program(KOLV_GROFF groff)

# The manual page of one program from the shared source, as plain text (no
# terminal escapes or overstrikes) with CR LF line ends as on Windows; the
# page source itself where groff is missing.
function(kolv_windows_manual program other_program build_label)
  kolv_configure_manual_page(${program} ${other_program} "${build_label}" page)
  if(NOT KOLV_GROFF)
    install(FILES ${page} DESTINATION .)
    return()
  endif()
  set(text ${CMAKE_CURRENT_BINARY_DIR}/${program}.txt)
  add_custom_command(
    OUTPUT ${text}
    COMMAND sh -c "'${KOLV_GROFF}' -man -Tutf8 -P-c -P-b -P-u '${page}' | sed 's/$/\\r/' > '${text}'"
    DEPENDS ${page}
    VERBATIM)
  add_custom_target(kolv_manual_text_${program} ALL DEPENDS ${text})
  install(FILES ${text} DESTINATION .)
endfunction()

if(NOT KOLV_GROFF)
  message(WARNING "groff not found: the Windows package holds the manual pages only in their source form")
endif()
kolv_windows_manual(kolvos2 kolvdos "for OS/2 v${KOLV_RELEASE}")
kolv_windows_manual(kolvdos kolvos2 "for DOS v${KOLV_RELEASE}")
install(FILES README.md DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kolvenath)
set(CPACK_PACKAGE_VERSION ${KOLV_RELEASE})
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_PACKAGE_FILE_NAME kolvenath-${KOLV_RELEASE}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
