# Compiles good.cc, which must compile, and each case of bad.cc, which must not: the platform's
# declarations (the SDK's on macOS, the stand-in's elsewhere) reject bare integers for their
# enum types. Run with -DCXX=compiler -DROOT=source tree [-DSYSROOT=macOS SDK].
set(flags -std=c++17 -fsyntax-only -I${ROOT})
if(SYSROOT)
  list(APPEND flags -isysroot ${SYSROOT})
endif()
set(here ${CMAKE_CURRENT_LIST_DIR})
execute_process(COMMAND ${CXX} ${flags} ${here}/good.cc RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "good.cc does not compile:\n${err}")
endif()
foreach(n 1 2 3 4 5 6)
  execute_process(COMMAND ${CXX} ${flags} -DBAD=${n} ${here}/bad.cc
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(rc EQUAL 0)
    message(FATAL_ERROR "bad.cc case ${n} compiles: the declarations accept a bare integer")
  endif()
endforeach()
