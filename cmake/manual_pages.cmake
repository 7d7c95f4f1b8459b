# The manual page of both programs: one source, filled in with each program's
# name, kept plain in build/man for `man -l` and installed gzip-compressed.

include(${CMAKE_CURRENT_LIST_DIR}/manual_page_source.cmake)
find_program(KOLV_GZIP gzip REQUIRED)

function(kolv_manual_page program other_program build_label)
  kolv_configure_manual_page(${program} ${other_program} "${build_label}" page)
  # -n keeps the name and time out of the gzip header: the same page gives
  # the same bytes on every build.
  execute_process(COMMAND ${KOLV_GZIP} -9nc INPUT_FILE ${page} OUTPUT_FILE ${page}.gz
                  COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

kolv_manual_page(kolvos2 kolvdos "for OS/2 v${KOLV_RELEASE}")
kolv_manual_page(kolvdos kolvos2 "for DOS v${KOLV_RELEASE}")
