# Cross-builds longdiv for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu, on the arm64
# libraries of a multiarch system, and runs what it builds (ctest, try-runs) under qemu-aarch64.
#
#   dpkg --add-architecture arm64 && apt-get update
#   apt-get install g++-aarch64-linux-gnu qemu-user libpng-dev:arm64 libgtest-dev:arm64 zlib1g-dev:arm64
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#   cmake --build build-arm64 -j && ctest --test-dir build-arm64
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Multiarch: the arm64 libraries sit in /usr/lib/aarch64-linux-gnu beside the host's, and share
# /usr/include; naming the architecture makes find_package and find_library look there and
# nowhere else for libraries. The cross compiler's own runtime is under /usr/aarch64-linux-gnu.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# The loader and the C++ runtime of the target come from the cross compiler's tree, and so must
# the C library: the loader would otherwise take the multiarch libc.so.6 from /lib/aarch64-linux-gnu,
# of another build of the C library than its own, and the first thread a program starts loops
# for ever in the C library's stack cache (their shared loader data differ). LD_LIBRARY_PATH=/lib
# is looked up under the -L tree first, where the cross compiler's own libc.so.6 is.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/lib)
