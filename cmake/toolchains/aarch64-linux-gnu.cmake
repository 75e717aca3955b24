# aarch64 Linux with Debian's g++-aarch64-linux-gnu; the tests run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(premiers_triplet aarch64-linux-gnu)
set(premiers_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
