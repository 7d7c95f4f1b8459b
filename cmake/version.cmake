# The release as the programs' banner, report, manual and packages name it:
# its one home. CMake's own project version is its numeric part.
set(KOLV_RELEASE 0.60a)
string(REGEX MATCH "^[0-9.]+" KOLV_NUMERIC_VERSION ${KOLV_RELEASE})
