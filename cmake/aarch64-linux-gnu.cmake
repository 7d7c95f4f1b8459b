# Cross build for Linux aarch64 (aarch64-linux-gnu) with Debian's cross compiler; the
# programs and the tests run under qemu's user-mode emulator, which finds the
# target's C library below /usr/aarch64-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# The C library must be the one of the cross compiler, whose loader the
# emulator takes from /usr/aarch64-linux-gnu/lib: the loader's search would otherwise
# find Debian's multiarch C library of another build first (installed with the
# target's -dev packages), and the mismatched pair hangs at the first thread.
# Libraries Debian cannot install for the target beside the host's (ISA-L's
# libisal-dev is not multi-arch) come from a folder of their own,
# -DKOLV_CROSS_SYSROOT=FOLDER (see .ci/cross_sysroot.sh): searched by the
# build, and visited by the emulator's loader after the C library's folder.
set(KOLV_CROSS_SYSROOT "" CACHE PATH "Folder with further libraries of the target, unpacked Debian packages")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KOLV_CROSS_SYSROOT)
set(KOLV_TARGET_LIBRARY_PATH /usr/aarch64-linux-gnu/lib)
if(KOLV_CROSS_SYSROOT)
  list(APPEND CMAKE_PREFIX_PATH ${KOLV_CROSS_SYSROOT}/usr)
  string(APPEND KOLV_TARGET_LIBRARY_PATH ":${KOLV_CROSS_SYSROOT}/usr/lib/aarch64-linux-gnu")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=${KOLV_TARGET_LIBRARY_PATH})

# The target's libraries come from Debian's multiarch folders
# (/usr/lib/aarch64-linux-gnu), which the search visits first for this architecture.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
