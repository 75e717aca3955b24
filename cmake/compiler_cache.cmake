# ccache in front of the compilers when it is installed and no launcher was given: every preset
# compiles the same sources, and a build made again (.ci/run on the same machine, a fresh build
# folder) recompiles only what changed. ccache keys on the compiler and its flags, so the cross
# and mingw-w64 builds share the cache without mixing their objects.
find_program(PREMIERS_CCACHE ccache DOC "ccache, put in front of the compilers")
if(PREMIERS_CCACHE)
  foreach(language C CXX)
    if(NOT CMAKE_${language}_COMPILER_LAUNCHER)
      set(CMAKE_${language}_COMPILER_LAUNCHER ${PREMIERS_CCACHE})
    endif()
  endforeach()
endif()
