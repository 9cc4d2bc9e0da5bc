# Install rules and the Debian package, included from the top CMakeLists.txt.

# Where the Python client goes, under the prefix: Debian's Python finds it there for /usr.
set(INPUTSYNTH_PYTHON_DIR "lib/python3/dist-packages" CACHE STRING
    "Folder under the prefix for the Python client")
if(APPLE)
  set(INPUTSYNTH_PYTHON "/usr/bin/env python3")
else()
  set(INPUTSYNTH_PYTHON "/usr/bin/python3")
endif()

install(TARGETS inputsynth RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(RECORD_BUILT)
  install(TARGETS inputsynth-record RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(client ${PROJECT_SOURCE_DIR}/clients/python/inputsynth)
install(FILES ${client}/__init__.py ${client}/__main__.py ${client}/run.py ${client}/record.py
              ${client}/py.typed
              ${PROJECT_SOURCE_DIR}/clients/keys.json
        DESTINATION ${INPUTSYNTH_PYTHON_DIR}/inputsynth)

# The runner finds the client beside the installed program whatever the prefix.
file(RELATIVE_PATH runner_to_client /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${INPUTSYNTH_PYTHON_DIR})
configure_file(clients/python/inputsynth-run.in inputsynth-run @ONLY)
install(PROGRAMS ${PROJECT_BINARY_DIR}/inputsynth-run DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages carry the version in their footer; Debian wants them compressed.
set(pages)
set(manpages inputsynth inputsynth-run)
if(RECORD_BUILT)
  list(APPEND manpages inputsynth-record)
endif()
foreach(page ${manpages})
  configure_file(man/${page}.1 man/${page}.1 @ONLY)
  list(APPEND pages ${PROJECT_BINARY_DIR}/man/${page}.1)
endforeach()
find_program(GZIP gzip)
if(GZIP AND NOT APPLE)
  set(gzipped)
  foreach(page ${pages})
    add_custom_command(OUTPUT ${page}.gz COMMAND ${GZIP} -9nkf ${page} DEPENDS ${page} VERBATIM)
    list(APPEND gzipped ${page}.gz)
  endforeach()
  add_custom_target(manpages ALL DEPENDS ${gzipped})
  set(pages ${gzipped})
endif()
install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(docdir ${CMAKE_INSTALL_DATADIR}/doc/inputsynth)
if(APPLE)
  install(FILES LICENSE DESTINATION ${docdir})
else()
  # Debian's places: a machine-readable copyright file and the package's changelog.
  configure_file(packaging/debian/changelog changelog @ONLY)
  add_custom_command(OUTPUT changelog.gz COMMAND ${GZIP} -9nkf changelog
                     DEPENDS ${PROJECT_BINARY_DIR}/changelog VERBATIM)
  add_custom_target(changelog ALL DEPENDS changelog.gz)
  install(FILES packaging/debian/copyright ${PROJECT_BINARY_DIR}/changelog.gz
          DESTINATION ${docdir})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME inputsynth)
set(CPACK_PACKAGE_VENDOR "The inputsynth authors")
set(CPACK_PACKAGE_CONTACT "The inputsynth authors <inputsynth@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# CPack puts the summary on the first line and indents these for the control file.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "inputsynth reads commands on its standard input, one a line, and posts each
as a synthetic pointer, scroll-wheel or key event. On Linux it reports the
events it posts on descriptor 3 and delivers them to an X display through
XTest. A Python client and a script runner for the shell come with it, and
inputsynth-record, which records what the pointer and keyboard do on an X
display as a script the runner replays.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
