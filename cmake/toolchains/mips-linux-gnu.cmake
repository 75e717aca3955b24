# 32-bit mips Linux (big-endian) with Debian's g++-mips-linux-gnu; the tests run under qemu-mips.
set(CMAKE_SYSTEM_PROCESSOR mips)
set(premiers_triplet mips-linux-gnu)
set(premiers_qemu qemu-mips)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
