# The tree the Debian package is made from: Debian's own compiler and linker flags with every
# hardening feature (fortify, stack protector, relro, bind-now, PIE), without debug information
# (the package is stripped), and nothing of the tests.
if(MARL_BUILD_TESTS OR MARL_BUILD_BENCH OR MARL_SANITIZE OR MARL_FUZZ)
    message(FATAL_ERROR "MARL_RELEASE_PACKAGE builds the production flavour alone: configure it with "
        "-DMARL_BUILD_TESTS=OFF -DMARL_BUILD_BENCH=OFF and without sanitizers or fuzzing.")
endif()
find_program(MARL_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${MARL_DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE _marl_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
string(REGEX REPLACE "(^| )-g[0-9]*( |$)" " " _marl_CXXFLAGS "${_marl_CXXFLAGS}")
set(CMAKE_CXX_FLAGS "${_marl_CPPFLAGS} ${_marl_CXXFLAGS}")
set(CMAKE_EXE_LINKER_FLAGS "${_marl_LDFLAGS}")
set(CMAKE_SHARED_LINKER_FLAGS "${_marl_LDFLAGS}")
set(CMAKE_MODULE_LINKER_FLAGS "${_marl_LDFLAGS}")
# The compiler makes PIE by default here, but CMake says so explicitly (-fPIE, -pie).
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
message(STATUS "Release package flags: ${CMAKE_CXX_FLAGS} | ${CMAKE_EXE_LINKER_FLAGS}")
