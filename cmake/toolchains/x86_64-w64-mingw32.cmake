# 64-bit Windows with Debian's mingw-w64 compilers, the posix-threads ones (std::thread needs
# them); the programs and tests built run under wine (Debian's wine64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(premiers_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${premiers_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${premiers_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${premiers_triplet}-windres)

# Debian puts the target's libraries and headers under /usr/TRIPLET; CMake looks there for them only.
set(CMAKE_FIND_ROOT_PATH /usr/${premiers_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# wine64 alone puts its loader in /usr/lib/wine; the wine package adds /usr/bin/wine. Quiet but
# for its errors (on standard error, which the end-to-end tests show when a run fails), and
# with its prefix (the Windows folders it makes on first start) in the build folder rather than
# in the home folder. In one locale whatever the machine's: wine takes from it the code pages
# (OEM 437 in C.UTF-8) and the encoding of the file names it makes (UTF-8).
find_program(PREMIERS_WINE NAMES wine wine64 PATHS /usr/lib/wine DOC "wine, to run the Windows programs built")
find_program(PREMIERS_WINESERVER NAMES wineserver PATHS /usr/lib/wine DOC "wine's server, kept up while the tests run")
if(PREMIERS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=fixme-all LC_ALL=C.UTF-8 WINEPREFIX=${CMAKE_BINARY_DIR}/wine ${PREMIERS_WINE})
endif()
