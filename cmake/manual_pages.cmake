# The manual page of both programs in each language: one source per
# language, filled in with each program's name, kept plain in build/man for
# `man -l` and installed in man1 (English) and LANGUAGE/man1 (the others):
# gzip-compressed, as man finds them, unless the package compresses them
# itself (KOLV_COMPRESS_MANUAL_PAGES=OFF, as debian/rules leaves that to
# dh_compress). The same for the page of the posting step.

include(${CMAKE_CURRENT_LIST_DIR}/manual_page_source.cmake)
option(KOLV_COMPRESS_MANUAL_PAGES "Install the manual pages gzip-compressed" ON)
if(KOLV_COMPRESS_MANUAL_PAGES)
  find_program(KOLV_GZIP gzip REQUIRED)
endif()

function(kolv_install_manual_page page language)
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

function(kolv_manual_page program other_program language)
  kolv_configure_manual_page(${program} ${other_program} ${language} page)
  kolv_install_manual_page(${page} ${language})
endfunction()

# kolvenath-post's page: man/kolvenath-post.1.in, man/kolvenath-post.LANGUAGE.1.in.
function(kolv_posting_manual_page language)
  set(PACKAGE_VERSION ${KOLV_RELEASE})
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/man/kolvenath-post.1.in)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/kolvenath-post.1)
  if(NOT language STREQUAL "en")
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/man/kolvenath-post.${language}.1.in)
    set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${language}/kolvenath-post.1)
  endif()
  configure_file(${source} ${page} @ONLY)
  kolv_install_manual_page(${page} ${language})
endfunction()

foreach(language IN LISTS KOLV_MANUAL_LANGUAGES)
  kolv_manual_page(kolvos2 kolvdos ${language})
  kolv_manual_page(kolvdos kolvos2 ${language})
  kolv_posting_manual_page(${language})
endforeach()
