# The Windows ZIP: both programs, the manual as plain text and the README.
# Only for Windows builds; other package formats keep their own settings.
find_program(KOLV_GROFF groff)
set(KOLV_MANUAL_TEXT ${CMAKE_BINARY_DIR}/kolvenath.txt)
if(KOLV_GROFF)
  # Plain text, no terminal escapes or overstrikes; CR LF line ends as on Windows.
  add_custom_command(
    OUTPUT ${KOLV_MANUAL_TEXT}
    COMMAND sh -c "'${KOLV_GROFF}' -man -Tutf8 -P-c -P-b -P-u '${CMAKE_SOURCE_DIR}/man/kolvenath.1' | sed 's/$/\\r/' > '${KOLV_MANUAL_TEXT}'"
    DEPENDS ${CMAKE_SOURCE_DIR}/man/kolvenath.1
    VERBATIM)
  add_custom_target(kolv_manual_text ALL DEPENDS ${KOLV_MANUAL_TEXT})
  install(FILES ${KOLV_MANUAL_TEXT} DESTINATION .)
else()
  message(WARNING "groff not found: the Windows package holds the manual page only in its source form")
  install(FILES man/kolvenath.1 DESTINATION .)
endif()
install(FILES README.md DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kolvenath)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_PACKAGE_FILE_NAME kolvenath-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
