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
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)

# The target's libraries come from Debian's multiarch folders
# (/usr/lib/aarch64-linux-gnu), which the search visits first for this architecture.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
