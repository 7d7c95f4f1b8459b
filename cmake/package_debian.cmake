# The Debian package, built by `cpack -G DEB` in the build folder: both
# programs stripped in /usr/bin, their manual pages, the license as the
# copyright file and the Debian changelog, Depends taken from the shared
# libraries the programs actually link (dpkg-shlibdeps).

set(KOLV_DEB_MAINTAINER "Kolvenath/BINKD maintainers <maintainers@kolvenath.invalid>"
    CACHE STRING "Maintainer of the Debian package, also named in its changelog")

set(kolv_deb_docs ${CMAKE_CURRENT_BINARY_DIR}/debian)

# The copyright file in Debian's machine-readable form, its license text
# taken from LICENSE (from the permission notice on; continuation lines
# indented, empty lines written as " .").
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE kolv_license)
string(REGEX REPLACE "^.*(Permission is hereby granted)" "\\1" kolv_license "${kolv_license}")
string(STRIP "${kolv_license}" kolv_license)
string(REPLACE "\n\n" "\n.\n" kolv_license "${kolv_license}")
string(REPLACE "\n" "\n " kolv_license "${kolv_license}")
file(WRITE ${kolv_deb_docs}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Kolvenath/BINKD

Files: *
Copyright: 2026 the Kolvenath/BINKD authors
License: Expat
 ${kolv_license}
")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)

configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/changelog.in ${kolv_deb_docs}/changelog.Debian @ONLY)
execute_process(COMMAND ${KOLV_GZIP} -9nc
                INPUT_FILE ${kolv_deb_docs}/changelog.Debian
                OUTPUT_FILE ${kolv_deb_docs}/changelog.Debian.gz
                COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${kolv_deb_docs}/copyright ${kolv_deb_docs}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kolvenath)

set(CPACK_DEBIAN_PACKAGE_NAME kolvenath)
set(CPACK_DEBIAN_PACKAGE_VERSION ${KOLV_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KOLV_DEB_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "traffic report from the log of the binkd FidoNet mailer
kolvos2 and kolvdos read a binkd log (plain or compressed) and write a
traffic report to post to an echo area: kilobytes sent and received, files,
mean transfer speed and outgoing calls per remote node, the totals, the mean
effective speed and a bar chart of the traffic by hour of day. The report's
texts are Russian, in code page 866, as the classic OS/2 and DOS programs
wrote them.")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
