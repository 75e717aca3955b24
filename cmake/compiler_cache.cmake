# ccache in front of the compilers when it is installed and no launcher was given: every preset
# compiles the same sources, and a build made again (.ci/run on the same machine, a fresh build
# folder) recompiles only what changed. ccache keys on the compiler and its flags, so the cross
# and mingw-w64 builds share the cache without mixing their objects. Paths inside the source tree
# are taken relative to it, and the build folder is left out of the key, so that a fresh clone
# elsewhere finds the objects of the one before.
find_program(PREMIERS_CCACHE ccache DOC "ccache, put in front of the compilers")
if(PREMIERS_CCACHE)
  foreach(language C CXX)
    if(NOT CMAKE_${language}_COMPILER_LAUNCHER)
      set(CMAKE_${language}_COMPILER_LAUNCHER
          ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true ${PREMIERS_CCACHE})
    endif()
  endforeach()
endif()
