# The Windows ZIP: both programs, the short Windows page and each one's
# manual in English and in Russian as plain text, all in code page 866 with
# CR LF line ends, as a Russian console's "type" shows them. Only for
# Windows builds. groff -k reads the page sources as UTF-8.
include(${CMAKE_CURRENT_LIST_DIR}/manual_page_source.cmake)
find_program(KOLV_GROFF groff)

# The manual page of one program in one language from the shared source, as
# plain text (no terminal escapes or overstrikes) in code page 866 with CR
# LF line ends: PROGRAM.txt in English, PROGRAM.LANGUAGE.txt in the others.
# Code page 866 has no typographic quotes and dashes: they become their ASCII
# forms, the Russian page's guillemets plain double quotes rather than
# iconv's "<<" and ">>". The page source itself where groff is missing.
function(kolv_windows_manual program other_program language)
  kolv_configure_manual_page(${program} ${other_program} ${language} page)
  set(stem ${program})
  if(NOT language STREQUAL "en")
    set(stem ${program}.${language})
  endif()
  if(NOT KOLV_GROFF)
    install(FILES ${page} DESTINATION . RENAME ${stem}.1)
    return()
  endif()
  set(text ${CMAKE_CURRENT_BINARY_DIR}/${stem}.txt)
  add_custom_command(
    OUTPUT ${text}
    COMMAND sh -c "'${KOLV_GROFF}' -k -man -Tutf8 -P-c -P-b -P-u '${page}' | sed 's/[«»]/\"/g' | iconv -f UTF-8 -t CP866//TRANSLIT | sed 's/$/\\r/' > '${text}'"
    DEPENDS ${page}
    VERBATIM)
  add_custom_target(kolv_manual_text_${program}_${language} ALL DEPENDS ${text})
  install(FILES ${text} DESTINATION .)
endfunction()

if(NOT KOLV_GROFF)
  message(WARNING "groff not found: the Windows package holds the manual pages only in their source form")
endif()
foreach(language IN LISTS KOLV_MANUAL_LANGUAGES)
  kolv_windows_manual(kolvos2 kolvdos ${language})
  kolv_windows_manual(kolvdos kolvos2 ${language})
endforeach()
set(KOLV_WINDOWS_PAGE ${CMAKE_CURRENT_BINARY_DIR}/README-Windows.txt)
configure_file(${PROJECT_SOURCE_DIR}/docs/README-Windows.txt ${KOLV_WINDOWS_PAGE} @ONLY NEWLINE_STYLE CRLF)
install(FILES ${KOLV_WINDOWS_PAGE} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kolvenath)
set(CPACK_PACKAGE_VERSION ${KOLV_RELEASE})
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_PACKAGE_FILE_NAME kolvenath-${KOLV_RELEASE}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
