# Install rules: the programs an office uses, their manual pages and the
# documentation, at the places the file system hierarchy gives them below
# the install prefix. Benchmarks, test helpers and documentation tools are
# never installed.

include(GNUInstallDirs)

set(SUITE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${SUITE_PACKAGE_NAME})

install(TARGETS klendo tarben recordtool sampleoffice screendemo
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages: docs/man/PAGE.SECTION.in with the package and version filled
# in, then gzipped the way Debian wants them (-n: no name or time stamp, so
# the same sources give the same bytes).
set(SUITE_MAN_PAGES klendo.1 tarben.1 recordtool.1 sampleoffice.1 screendemo.1 suite.ini.5)
set(SUITE_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(_man_outputs)
foreach(page ${SUITE_MAN_PAGES})
  configure_file(${CMAKE_SOURCE_DIR}/docs/man/${page}.in ${SUITE_MAN_DIR}/${page} @ONLY)
  add_custom_command(OUTPUT ${SUITE_MAN_DIR}/${page}.gz
                     COMMAND gzip -9nc ${page} > ${page}.gz
                     DEPENDS ${SUITE_MAN_DIR}/${page}
                     WORKING_DIRECTORY ${SUITE_MAN_DIR}
                     COMMENT "Compressing the manual page ${page}")
  list(APPEND _man_outputs ${SUITE_MAN_DIR}/${page}.gz)
  string(REGEX REPLACE ".*\\." "" section ${page})
  install(FILES ${SUITE_MAN_DIR}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# The package's changelog, gzipped the same way.
set(SUITE_MAINTAINER "Office maintenance developers <maintainers@office-maintenance.invalid>"
    CACHE STRING "Who answers for the package (Debian Maintainer field; set your own for a package you hand out)")
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${SUITE_MAN_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${SUITE_MAN_DIR}/changelog.gz
                   COMMAND gzip -9nc changelog > changelog.gz
                   DEPENDS ${SUITE_MAN_DIR}/changelog
                   WORKING_DIRECTORY ${SUITE_MAN_DIR}
                   COMMENT "Compressing the package changelog")
add_custom_target(suite_install_docs ALL DEPENDS ${_man_outputs} ${SUITE_MAN_DIR}/changelog.gz)

install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${SUITE_MAN_DIR}/changelog.gz
              ${CMAKE_SOURCE_DIR}/docs/installing.md
        DESTINATION ${SUITE_DOC_DIR})
# The example settings file goes with the documentation: the programs read
# ./suite.ini, ~/.config/office-suite/suite.ini and /etc/office-suite/suite.ini,
# never this copy, so installing it changes no setting.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/suite.ini DESTINATION ${SUITE_DOC_DIR}/examples)
