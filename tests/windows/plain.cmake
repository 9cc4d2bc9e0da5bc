# The plain tests that build on Windows: the number parsers, the decimal digits and the
# tokenizer with the grapheme walk under it (the others call POSIX or run Python references).
# GoogleTest comes from find_package (vcpkg's, with MSVC) or, for a cross build, from its
# sources (Debian's libgtest-dev puts them in /usr/src/googletest).
set(INPUTSYNTH_GTEST_SOURCE "" CACHE PATH "GoogleTest's sources, built here (cross builds)")
if(INPUTSYNTH_GTEST_SOURCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${INPUTSYNTH_GTEST_SOURCE} ${CMAKE_CURRENT_BINARY_DIR}/googletest
                   EXCLUDE_FROM_ALL)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# Unicode's grapheme break cases of the version utf8proc implements: downloaded once, pinned,
# unless a copy is named (Debian's unicode-data has one).
set(INPUTSYNTH_BREAK_TEST "" CACHE FILEPATH "GraphemeBreakTest.txt of Unicode 15.0.0")
set(breakfile ${INPUTSYNTH_BREAK_TEST})
if(NOT breakfile)
  set(breakfile ${CMAKE_CURRENT_BINARY_DIR}/GraphemeBreakTest-15.0.0.txt)
  if(NOT EXISTS ${breakfile})
    file(DOWNLOAD https://www.unicode.org/Public/15.0.0/ucd/auxiliary/GraphemeBreakTest.txt
         ${breakfile} EXPECTED_HASH
         SHA256=0d2080d0def294a4b7660801cc03ddfe5866ff300c789c2cc1b50fd7802b2d97)
  endif()
endif()

add_library(plainkit STATIC plain.cc)
target_link_libraries(plainkit PUBLIC core GTest::gtest PRIVATE warnings)
target_compile_definitions(plainkit PUBLIC TESTS_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
set(wintests decimals parse tokens)
foreach(t ${wintests})
  add_executable(${t}_test ${t}_test.cc)
  target_link_libraries(${t}_test PRIVATE plainkit core pause delivery seams warnings
                                          GTest::gtest_main)
  # A cross build runs them under Wine from tests/windows/wine_test.py, in its own prefix.
  if(NOT CMAKE_CROSSCOMPILING)
    gtest_discover_tests(${t}_test DISCOVERY_TIMEOUT 60)
  endif()
endforeach()
target_compile_definitions(tokens_test PRIVATE GRAPHEME_BREAK_TEST="${breakfile}")
