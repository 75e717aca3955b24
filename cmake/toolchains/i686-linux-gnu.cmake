# i686 Linux with Debian's g++-i686-linux-gnu; the tests run under qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(premiers_triplet i686-linux-gnu)
set(premiers_qemu qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
