# GoogleTest is built from the sources that the machine carries, so that every build (native,
# sanitized, cross-compiled) links one made with the same compiler and flags.
if(TARGET GTest::gtest_main)
  return()
endif()
if(EXISTS /usr/src/googletest/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # GCC 12 raises a false -Wrestrict inside GoogleTest itself; our own code stays warning-clean.
  target_compile_options(gtest PRIVATE -w)
  target_compile_options(gtest_main PRIVATE -w)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)
