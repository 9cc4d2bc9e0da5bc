# Included from the top-level file, so that bench/ and fuzz/ can link these without the tests.
# The model's seams as tests see them: fail-injection, the record of posts and pauses, and a
# click clock that stands still; linked in place of the program's.
add_library(testseams OBJECT tests/watch.cc)
target_link_libraries(testseams PRIVATE core warnings)

add_library(spawnkit STATIC tests/spawn.cc tests/xvfb.cc)
target_include_directories(spawnkit PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(spawnkit PUBLIC INPUTSYNTH_BIN="$<TARGET_FILE:inputsynth>")
target_link_libraries(spawnkit PRIVATE warnings)

if(XLIBS_FOUND)
  add_library(xkit STATIC tests/cover.cc)
  target_include_directories(xkit PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(xkit PUBLIC PkgConfig::XLIBS PRIVATE warnings)
endif()
