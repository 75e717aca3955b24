# s390x Linux with Debian's g++-s390x-linux-gnu; the tests run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(premiers_triplet s390x-linux-gnu)
set(premiers_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
