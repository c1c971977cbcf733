# The terminal benchmark: redrawing and counter updates sent to a
# pseudo-terminal, with the bytes written counted.
if(SUITE_BENCHMARKS)
  suite_program(terminal_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/host/bench/terminal_bench.cpp
                DEPS suite_host benchmark::benchmark)
endif()
