# Shared compile settings and helpers for the modules.

set(SUITE_WARNINGS -Wall -Wextra -Werror)

# Headers made at configure time (suite/host/version.h) live in the build
# tree under the same paths as the sources.
set(SUITE_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/suite/host/version.h.in
               ${SUITE_GENERATED_DIR}/suite/host/version.h @ONLY)
if(SUITE_SANITIZE)
  set(SUITE_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_compile_options(${SUITE_SAN_FLAGS})
  add_link_options(${SUITE_SAN_FLAGS})
endif()
if(SUITE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# suite_library(NAME SOURCES a.cpp b.cpp DEPS other_lib ...)
function(suite_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${SUITE_GENERATED_DIR})
  target_compile_options(${name} PRIVATE ${SUITE_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# suite_program(NAME SOURCES main.cpp DEPS lib ...): a program in build/bin.
function(suite_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${SUITE_GENERATED_DIR})
  target_compile_options(${name} PRIVATE ${SUITE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# libfaketime, which the end-to-end tests preload to run the programs on a
# fixed date (the faketime wrapper names a semaphore after its own process
# id, and one left behind by a killed wrapper makes a later wrapper with
# that id refuse to start).
find_file(SUITE_LIBFAKETIME libfaketime.so.1
          PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/faketime /usr/lib/faketime
                /usr/lib64/faketime
          NO_DEFAULT_PATH)

# suite_test(NAME SOURCES t.cpp DEPS lib ... [LABELS l]): a GoogleTest binary
# registered with CTest. Tests run with the build's bin directory in
# SUITE_BIN so end-to-end tests can find the real programs.
function(suite_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                           ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${SUITE_GENERATED_DIR})
  target_compile_options(${name} PRIVATE ${SUITE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock
                                        GTest::gtest_main)
  target_compile_definitions(
    ${name} PRIVATE SUITE_BIN="${CMAKE_BINARY_DIR}/bin"
                    SUITE_SOURCE="${CMAKE_SOURCE_DIR}"
                    SUITE_LIBFAKETIME="${SUITE_LIBFAKETIME}")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300)
endfunction()
