# Included from the top-level file, so that bench/ can link these without the tests.
add_library(spawnkit STATIC tests/spawn.cc tests/xvfb.cc)
target_include_directories(spawnkit PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(spawnkit PUBLIC INPUTSYNTH_BIN="$<TARGET_FILE:inputsynth>")
target_link_libraries(spawnkit PRIVATE warnings)

if(XLIBS_FOUND)
  add_library(xkit STATIC tests/cover.cc)
  target_include_directories(xkit PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(xkit PUBLIC PkgConfig::XLIBS PRIVATE warnings)
endif()
