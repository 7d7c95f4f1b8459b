# The release as the programs' banner, report, manual and packages name it:
# its one home. CMake's own project version is its numeric part.
set(KOLV_RELEASE 0.60a)
string(REGEX MATCH "^[0-9.]+" KOLV_NUMERIC_VERSION ${KOLV_RELEASE})
# Each program's label: in its banner, the report's signature and the
# footer of its manual page.
set(KOLV_LABEL_kolvdos "for DOS v${KOLV_RELEASE}")
set(KOLV_LABEL_kolvos2 "for OS/2 v${KOLV_RELEASE}")
