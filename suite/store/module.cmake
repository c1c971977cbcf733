# Record Store extras: the record tool, the store benchmark and the fuzz
# target for damaged pairs. Included from suite/CMakeLists.txt in its scope.

set(_store_dir ${CMAKE_CURRENT_SOURCE_DIR}/store)

# The record tool's parts (all of tools/ except its main) as a library, so
# that the tests can use them too.
file(GLOB _storetools_sources CONFIGURE_DEPENDS ${_store_dir}/tools/*.cpp)
list(FILTER _storetools_sources EXCLUDE REGEX "/recordtool_main\\.cpp$")
suite_library(suite_storetools SOURCES ${_storetools_sources} DEPS suite_store)

suite_program(recordtool SOURCES ${_store_dir}/tools/recordtool_main.cpp DEPS suite_storetools)

# The damaged-pair harness and its seeds, shared by the fuzz target and the
# regression test of its findings.
suite_library(suite_storefuzz SOURCES ${_store_dir}/fuzz/fuzz_pair.cpp
              ${_store_dir}/fuzz/fuzz_seeds.cpp DEPS suite_store)
add_executable(make_fuzz_seeds ${_store_dir}/fuzz/make_fuzz_seeds.cpp)
target_link_libraries(make_fuzz_seeds PRIVATE suite_storefuzz)
target_compile_options(make_fuzz_seeds PRIVATE ${SUITE_WARNINGS})
set_target_properties(make_fuzz_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)

# The tests of the tool and the end-to-end tests use the tool's parts and
# drive the real program.
foreach(_t recordtool_test recordtool_json_test recordtool_check_test recordtool_workstations_test
           recordtool_held_test concurrency_test fuzz_regression_test)
  if(TARGET ${_t})
    target_link_libraries(${_t} PRIVATE suite_storetools suite_storefuzz)
    add_dependencies(${_t} recordtool)
  endif()
endforeach()

# The runs with one read or lock failed preload the fault injector (built
# in tools/faults) into the record tool.
if(TARGET read_failure_test)
  add_dependencies(read_failure_test recordtool sampleoffice fault_inject)
  target_compile_definitions(read_failure_test PRIVATE FAULT_INJECT="$<TARGET_FILE:fault_inject>")
endif()

# The check's end-to-end test judges sample offices, as the held dump's
# test lists them.
foreach(_t recordtool_check_test recordtool_held_test)
  if(TARGET ${_t})
    add_dependencies(${_t} sampleoffice)
  endif()
endforeach()

# The harness that holds a program under test at its first read of a file
# (preloaded by the held dump's test). Built without sanitizers, as it is
# loaded into an instrumented program.
if(TARGET recordtool_held_test)
  add_library(pause_at_read MODULE ${_store_dir}/tests/pause_at_read.cpp)
  target_compile_options(pause_at_read PRIVATE ${SUITE_WARNINGS} -fno-sanitize=all)
  target_link_options(pause_at_read PRIVATE -fno-sanitize=all)
  target_link_libraries(pause_at_read PRIVATE ${CMAKE_DL_LIBS})
  set_target_properties(pause_at_read PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY
                                                           ${CMAKE_BINARY_DIR}/tests)
  add_dependencies(recordtool_held_test pause_at_read)
  target_compile_definitions(recordtool_held_test
                             PRIVATE PAUSE_AT_READ="$<TARGET_FILE:pause_at_read>")
endif()

# Benchmark: building, walking and reading a large pair against a plain copy.
if(SUITE_BENCHMARKS AND benchmark_FOUND)
  suite_program(store_bench SOURCES ${_store_dir}/bench/store_bench.cpp
                DEPS suite_store benchmark::benchmark)
endif()

# Fuzz target: libFuzzer, clang only (scripts/fuzz builds it).
if(SUITE_FUZZ)
  suite_program(store_fuzz SOURCES ${_store_dir}/fuzz/store_fuzz.cpp DEPS suite_storefuzz)
  target_link_options(store_fuzz PRIVATE -fsanitize=fuzzer)
endif()
