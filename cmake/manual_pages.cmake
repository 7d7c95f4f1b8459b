# The manual page of both programs in each language: one source per
# language, filled in with each program's name, kept plain in build/man for
# `man -l` and installed in man1 (English) and LANGUAGE/man1 (the others):
# gzip-compressed, as man finds them, unless the package compresses them
# itself (KOLV_COMPRESS_MANUAL_PAGES=OFF, as debian/rules leaves that to
# dh_compress).

include(${CMAKE_CURRENT_LIST_DIR}/manual_page_source.cmake)
option(KOLV_COMPRESS_MANUAL_PAGES "Install the manual pages gzip-compressed" ON)
if(KOLV_COMPRESS_MANUAL_PAGES)
  find_program(KOLV_GZIP gzip REQUIRED)
endif()

function(kolv_manual_page program other_program language)
  kolv_configure_manual_page(${program} ${other_program} ${language} page)
  set(installed ${page})
  if(KOLV_COMPRESS_MANUAL_PAGES)
    # -n keeps the name and time out of the gzip header: the same page gives
    # the same bytes on every build.
    execute_process(COMMAND ${KOLV_GZIP} -9nc INPUT_FILE ${page} OUTPUT_FILE ${page}.gz
                    COMMAND_ERROR_IS_FATAL ANY)
    set(installed ${page}.gz)
  endif()
  set(destination ${CMAKE_INSTALL_MANDIR}/man1)
  if(NOT language STREQUAL "en")
    set(destination ${CMAKE_INSTALL_MANDIR}/${language}/man1)
  endif()
  install(FILES ${installed} DESTINATION ${destination})
endfunction()

foreach(language IN LISTS KOLV_MANUAL_LANGUAGES)
  kolv_manual_page(kolvos2 kolvdos ${language})
  kolv_manual_page(kolvdos kolvos2 ${language})
endforeach()
