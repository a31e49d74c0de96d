# What every target of the project shares, and the one way a test is added.
#
# vlmax_options carries the warnings, the sanitizers and the include root
# (so that includes name their folder: #include "cipher/cipher.h"). Every
# library and program of the project links it; third-party code such as
# GoogleTest does not, and so keeps its own flags.
add_library(vlmax_options INTERFACE)
target_include_directories(vlmax_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(vlmax_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  $<$<BOOL:${VLMAX_WERROR}>:-Werror>)
# GCC 12 for Windows (mingw-w64, -O3) warns of an overlapping memcpy inside
# std::string's operator+ and insert that cannot happen: it takes a
# position for one that may be near SIZE_MAX (GCC bug 105329, mended in
# GCC 13). Only that warning, and only there, so that warnings stay errors
# on the Windows build as on Linux.
if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(vlmax_options INTERFACE -Wno-restrict)
endif()
if(VLMAX_SANITIZE)
  target_compile_options(vlmax_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(vlmax_options INTERFACE -fsanitize=address,undefined)
endif()

# vlmax_win32_api is the Windows API as every Windows part of the program
# uses it: wide-character functions, the lean headers, no min and max
# macros, Windows 7 and later. A target that includes <windows.h> links it.
if(WIN32)
  add_library(vlmax_win32_api INTERFACE)
  target_compile_definitions(vlmax_win32_api INTERFACE
    UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
endif()

# vlmax_add_test(<name> SOURCES <files...> [LIBRARIES <targets...>]
#                [WHOLE] [PROPERTIES <test properties...>])
#
# A GoogleTest executable. Its tests are discovered one by one, or, with
# WHOLE, run as one test (for programs that share a screen or start slowly,
# and for cross-built tests that cannot be listed at build time).
function(vlmax_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "WHOLE" "" "SOURCES;LIBRARIES;PROPERTIES")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} vlmax_options GTest::gtest_main)
  if(arg_WHOLE OR CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    if(arg_PROPERTIES)
      set_tests_properties(${name} PROPERTIES ${arg_PROPERTIES})
    endif()
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()
