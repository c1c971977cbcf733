# Printouts as PDF: cairo draws the pages (its PDF surface), fontconfig
# finds the monospace font they are drawn with. Only their headers are
# used here: the libraries are loaded when the first PDF is drawn
# (pdf_library.h), so the programs do not link them and start without them.
pkg_check_modules(PRINTOUT_PDF REQUIRED cairo cairo-pdf cairo-ft fontconfig)
target_include_directories(suite_print SYSTEM PRIVATE ${PRINTOUT_PDF_INCLUDE_DIRS})
target_compile_options(suite_print PRIVATE ${PRINTOUT_PDF_CFLAGS_OTHER})
if(TARGET pdf_library_test)
  target_include_directories(pdf_library_test SYSTEM PRIVATE ${PRINTOUT_PDF_INCLUDE_DIRS})
  target_compile_options(pdf_library_test PRIVATE ${PRINTOUT_PDF_CFLAGS_OTHER})
endif()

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
