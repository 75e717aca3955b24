# Cross-building with Debian's cross compilers (g++-TRIPLET), the tests run under qemu-user.
# Included by the toolchain file of each target, which sets CMAKE_SYSTEM_PROCESSOR,
# premiers_triplet (aarch64-linux-gnu) and premiers_qemu (qemu-aarch64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${premiers_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${premiers_triplet}-g++)

# Debian puts each target's libraries under /usr/TRIPLET; CMake looks there for the target's
# libraries and headers only.
set(CMAKE_FIND_ROOT_PATH /usr/${premiers_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# qemu takes the loader from there (-L), and the loader its libraries: left to the machine's own
# library cache, it would take those of another build of the C library where the machine has
# some for the target (Debian's libc6-i386 on x86-64, which hangs then).
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${premiers_qemu} -L /usr/${premiers_triplet} -E LD_LIBRARY_PATH=/usr/${premiers_triplet}/lib)
