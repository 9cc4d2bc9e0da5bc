# The Windows release: a zip of the program, its manual as text and the licence
# (cpack -G ZIP in the build directory, or the `package` target).
install(TARGETS inputsynth RUNTIME DESTINATION .)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)

# The manual formatted where groff is (cross builds on Debian); a build without it ships none.
find_program(GROFF groff)
if(GROFF)
  configure_file(man/inputsynth.1 man/inputsynth.1 @ONLY)
  set(manual ${PROJECT_BINARY_DIR}/inputsynth.txt)
  # -c and -b, -o, -u off: plain characters without overstriking, for any editor.
  add_custom_command(OUTPUT ${manual}
    COMMAND ${GROFF} -man -Tutf8 -P-cbou ${PROJECT_BINARY_DIR}/man/inputsynth.1 > ${manual}
    DEPENDS ${PROJECT_BINARY_DIR}/man/inputsynth.1 VERBATIM)
  add_custom_target(manual ALL DEPENDS ${manual})
  install(FILES ${manual} DESTINATION .)
else()
  message(STATUS "No groff: the zip holds no manual")
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME inputsynth)
set(CPACK_PACKAGE_VENDOR "The inputsynth authors")
set(CPACK_SYSTEM_NAME windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
