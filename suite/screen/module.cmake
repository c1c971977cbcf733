# The screen demo: windows, frames, highlight and key codes on the terminal.
suite_program(screendemo SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/screen/demo/screendemo.cpp
              DEPS suite_runtime suite_screen suite_host)

# The end-to-end test of the terminal drives the demo.
if(TARGET terminal_demo_test)
  add_dependencies(terminal_demo_test screendemo)
endif()
