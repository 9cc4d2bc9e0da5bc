# Install rules and the Debian package, included from the top CMakeLists.txt.

# The Python that the installed runner starts with (its #! line); the client goes where that
# Python looks for modules under the prefix of the install (see packaging/python.cmake.in),
# unless INPUTSYNTH_PYTHON_DIR names a folder under the prefix.
if(APPLE)
  set(INPUTSYNTH_PYTHON "/usr/bin/env python3" CACHE STRING "The Python of the installed runner")
else()
  set(INPUTSYNTH_PYTHON "/usr/bin/python3" CACHE STRING "The Python of the installed runner")
endif()
# A cache from before kept the folder that used to be the default whatever the Python.
get_property(help CACHE INPUTSYNTH_PYTHON_DIR PROPERTY HELPSTRING)
if(help STREQUAL "Folder under the prefix for the Python client")
  unset(INPUTSYNTH_PYTHON_DIR CACHE)
endif()
set(INPUTSYNTH_PYTHON_DIR "" CACHE STRING
    "Folder under the prefix for the Python client (empty: where INPUTSYNTH_PYTHON looks)")
string(REGEX REPLACE "^/usr/bin/env +" "" python_name "${INPUTSYNTH_PYTHON}")
if(IS_ABSOLUTE "${python_name}" AND EXISTS "${python_name}")
  set(python_probe "${python_name}")
else()
  find_program(python_probe NAMES ${python_name} python3 NO_CACHE)
endif()
if(NOT python_probe)
  message(STATUS "Python client: no ${python_name} here; it installs to lib/python3/dist-packages")
endif()

install(TARGETS inputsynth RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(RECORD_BUILT)
  install(TARGETS inputsynth-record RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The runner, from one template: installed, it finds the client from where it lies itself and
# runs the inputsynth of PATH; in the build tree it runs the sources' client and the build's
# program, so that build/inputsynth-run works as it is.
function(pystring out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()
pystring(runner_client "${PROJECT_SOURCE_DIR}/clients/python")
pystring(runner_program "${PROJECT_BINARY_DIR}/inputsynth")
set(runner_python "${INPUTSYNTH_PYTHON}")
configure_file(clients/python/inputsynth-run.in runner/inputsynth-run @ONLY)
file(COPY ${PROJECT_BINARY_DIR}/runner/inputsynth-run DESTINATION ${PROJECT_BINARY_DIR}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                      WORLD_READ WORLD_EXECUTE)

configure_file(packaging/python.cmake.in python.cmake @ONLY)
install(SCRIPT ${PROJECT_BINARY_DIR}/python.cmake)

# The manual pages carry the version in their footer as written in the tree, so that they read
# the same with man -l there (a test holds them to the project's version); Debian wants them
# compressed.
set(pages)
set(manpages inputsynth inputsynth-run)
if(RECORD_BUILT)
  list(APPEND manpages inputsynth-record)
endif()
foreach(page ${manpages})
  list(APPEND pages ${PROJECT_SOURCE_DIR}/man/${page}.1)
endforeach()
find_program(GZIP gzip)
if(GZIP AND NOT APPLE)
  set(gzipped)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
  foreach(page ${pages})
    get_filename_component(name ${page} NAME)
    set(out ${PROJECT_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${out} COMMAND ${GZIP} -9nc ${page} > ${out} DEPENDS ${page})
    list(APPEND gzipped ${out})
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
  # The target is not named after the file, or make would see the file depend on itself.
  configure_file(packaging/debian/changelog debian/changelog @ONLY)
  add_custom_command(OUTPUT debian/changelog.gz COMMAND ${GZIP} -9nkf changelog
                     WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/debian
                     DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog VERBATIM)
  add_custom_target(debian_changelog ALL DEPENDS debian/changelog.gz)
  install(FILES packaging/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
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
events it posts on descriptor 3 and delivers them to a wlroots Wayland
compositor (sway and others) through its virtual pointer and keyboard, or
else to an X display through XTest. A Python client and a script runner for
the shell come with it, and inputsynth-record, which records what the pointer
and keyboard do on an X display as a script the runner replays.")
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
