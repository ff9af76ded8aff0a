# Installation in the Debian layout and the .deb of `make package` (CPack). The player looks
# for its web browser module in ../lib/orvanta-player beside its own folder, so /usr/bin and
# /usr/lib/orvanta-player go together. The version of project() is the one version: it feeds
# --version (ORVANTA_VERSION), the manual page and the package.
set(ORVANTA_PACKAGE_MAINTAINER "Orvanta Player developers <orvanta-player@example.org>"
    CACHE STRING "Maintainer field and changelog signature of the Debian package")
set(ORVANTA_PACKAGE_RELEASE 1 CACHE STRING "Debian revision of the package")

set(ORVANTA_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_SOURCE_DIR}/docs/orvanta-player.1.in ${ORVANTA_PACKAGING_DIR}/orvanta-player.1 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${ORVANTA_PACKAGING_DIR}/changelog @ONLY)
# Debian wants both compressed, without a time stamp in the gzip header (-n) so that the
# package is the same from one build to the next.
foreach(file orvanta-player.1 changelog)
  execute_process(COMMAND gzip -9 -n -c ${ORVANTA_PACKAGING_DIR}/${file}
                  OUTPUT_FILE ${ORVANTA_PACKAGING_DIR}/${file}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()

install(TARGETS orvanta-player RUNTIME DESTINATION bin)
if(TARGET orvanta-webbrowser)
  install(TARGETS orvanta-webbrowser LIBRARY DESTINATION lib/orvanta-player
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
install(FILES ${ORVANTA_PACKAGING_DIR}/orvanta-player.1.gz DESTINATION share/man/man1)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/orvanta-player.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/orvanta-player.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION share/doc/orvanta-player)
install(FILES ${ORVANTA_PACKAGING_DIR}/changelog.gz DESTINATION share/doc/orvanta-player RENAME changelog.Debian.gz)
# The example as the repository holds it, without what running it in place leaves behind.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides DESTINATION share/lintian/overrides RENAME orvanta-player)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION share/orvanta-player/examples
        PATTERN "sqlite.db*" EXCLUDE PATTERN "settings.ini" EXCLUDE PATTERN ".keep" EXCLUDE)

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME orvanta-player)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ORVANTA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "run desktop database applications from their project folders")
# Lines of at most 80 characters, as Debian wants them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Orvanta Player runs a database application that a project folder describes:\n"
       "its windows and controls, its database schema, its logic in a PascalScript\n"
       "dialect, its pictures and its report templates. The data lives in an SQLite\n"
       "file or on a MySQL or MariaDB server.\n"
       "\n"
       "The package holds the player, its web browser module, a desktop entry that\n"
       "asks for the project folder, a manual page and an example project.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ORVANTA_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ORVANTA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are the packages of the libraries the binaries link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Reports are laid out with these fonts; pictures in other formats need Qt's plug-ins.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, qt6-image-formats-plugins")
include(CPack)

# Builds the package, checks it with lintian, installs it, starts the installed player on a
# copy of the installed example and removes the package again. It needs root (or sudo
# without a password) and dpkg, and reports itself skipped without them.
# A sanitizer build would package a player that needs the sanitizer's run-time: what users
# install is the normal build, so only that one is tested as a package.
if(NOT ORVANTA_SANITIZE)
  add_test(NAME package COMMAND ${CMAKE_SOURCE_DIR}/scripts/test-package ${CMAKE_BINARY_DIR})
  set_tests_properties(package PROPERTIES SKIP_RETURN_CODE 77)
endif()
# The command line's test compares the manual page with --help.
target_compile_definitions(orvanta_tests PRIVATE ORVANTA_MAN_PAGE="${ORVANTA_PACKAGING_DIR}/orvanta-player.1")
# Relocations resolved at start and then read-only (Debian's hardening: relro and bindnow).
target_link_options(orvanta-player PRIVATE -Wl,-z,relro -Wl,-z,now)
if(TARGET orvanta-webbrowser)
  target_link_options(orvanta-webbrowser PRIVATE -Wl,-z,relro -Wl,-z,now)
endif()
