# Whether a 64-bit std::atomic links as it is, or needs GCC's libatomic: on a processor without
# 64-bit atomic instructions (32-bit mips, for one) GCC calls __atomic_load_8 and its kin there,
# and does not link that library by itself. Found by building a program that uses one, not from a
# list of processors. Sets premiers_atomic_library: atomic, or empty where nothing is needed.
include(CheckCXXSourceCompiles)

set(premiers_atomic_probe [[
  #include <atomic>
  #include <cstdint>
  std::atomic<std::uint64_t> count{0};
  int main(int argc, char**)
  {
      count.store(static_cast<std::uint64_t>(argc));
      count.fetch_add(1);
      return static_cast<int>(count.load());
  }
]])
check_cxx_source_compiles("${premiers_atomic_probe}" PREMIERS_ATOMIC_LINKS_ALONE)
set(premiers_atomic_library)
if(NOT PREMIERS_ATOMIC_LINKS_ALONE)
  set(CMAKE_REQUIRED_LIBRARIES atomic)
  check_cxx_source_compiles("${premiers_atomic_probe}" PREMIERS_ATOMIC_LINKS_WITH_LIBATOMIC)
  unset(CMAKE_REQUIRED_LIBRARIES)
  if(NOT PREMIERS_ATOMIC_LINKS_WITH_LIBATOMIC)
    message(FATAL_ERROR "A 64-bit std::atomic links neither alone nor with libatomic: is GCC's libatomic installed?")
  endif()
  set(premiers_atomic_library atomic)
endif()
