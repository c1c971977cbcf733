# The Debian package, made by CPack from the install rules:
#   cpack --config build/CPackConfig.cmake -G DEB
# Its version is the project's; its dependencies are read off the shared
# libraries the programs link (dpkg-shlibdeps, from dpkg-dev), and the PDF
# drawing library, which they load only when a PDF is drawn, is added by
# name.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${SUITE_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Office maintenance developers")
set(CPACK_PACKAGE_CONTACT ${SUITE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "maintenance programs of a text-mode insurance-broking office")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_SOURCE_DIR}/packaging/description.txt)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SUITE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# cairo and fontconfig (suite/print/pdf_library.h), at the versions
# dpkg-shlibdeps asks for the functions used there; CPack adds the linked
# libraries' dependencies to these.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcairo2 (>= 1.15.8), libfontconfig1 (>= 2.12.6)")
# Print queues are reached through the spooler's lp command.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-client")

include(CPack)
