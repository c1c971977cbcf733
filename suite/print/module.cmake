# Printouts as PDF: cairo draws the pages (its PDF surface), fontconfig
# finds the monospace font they are drawn with.
pkg_check_modules(PRINTOUT_PDF REQUIRED IMPORTED_TARGET cairo cairo-pdf cairo-ft fontconfig)
target_link_libraries(suite_print PUBLIC PkgConfig::PRINTOUT_PDF)

# KLENDO's printout on paper, read back with poppler: through the PDF port
# target, and through a private print spooler (skipped when cupsd cannot
# start here).
if(SUITE_TESTS)
  foreach(mode pdf spooler)
    add_test(NAME klendo_printout_${mode}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/print/tests/klendo_printout_test.sh
                     ${CMAKE_BINARY_DIR}/bin ${mode})
    set_tests_properties(klendo_printout_${mode} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  endforeach()
endif()
