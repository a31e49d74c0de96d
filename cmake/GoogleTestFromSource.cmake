# GoogleTest built from Debian's sources (package googletest) for a
# cross-build, where the host's libgtest cannot be linked. Gives the same
# targets as find_package(GTest): GTest::gtest and GTest::gtest_main.
set(VLMAX_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources for cross-builds")
if(NOT EXISTS ${VLMAX_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${VLMAX_GOOGLETEST_SOURCE_DIR}; "
                      "install the Debian package googletest or set VLMAX_GOOGLETEST_SOURCE_DIR, "
                      "or configure with -DVLMAX_TESTS=OFF")
endif()

set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${VLMAX_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

foreach(lib gtest gtest_main)
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()
