# What every target of the project shares, and the one way a test is added.
#
# vlmax_options carries the warnings and the sanitizers. Every library and
# program of the project links it; third-party code such as GoogleTest does
# not, and so keeps its own flags. It gives no include path: each library
# shows its own headers (vlmax_headers below).
add_library(vlmax_options INTERFACE)
target_compile_options(vlmax_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  $<$<BOOL:${VLMAX_WERROR}>:-Werror>)
# GCC 12 at -O3 (mingw-w64 for Windows, and the Linux release build of the
# package) warns of an overlapping memcpy inside std::string's operator+
# and insert that cannot happen: it takes a position for one that may be
# near SIZE_MAX (GCC bug 105329, mended in GCC 13). Only that warning, and
# only there, so that warnings stay errors on those builds as on the others.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  if(WIN32)
    target_compile_options(vlmax_options INTERFACE -Wno-restrict)
  else()
    target_compile_options(vlmax_options INTERFACE $<$<CONFIG:Release>:-Wno-restrict>)
  endif()
endif()
if(VLMAX_SANITIZE)
  target_compile_options(vlmax_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(vlmax_options INTERFACE -fsanitize=address,undefined)
endif()
# The fuzz build (the "fuzz" preset, with the sanitizers) instruments every
# library for libFuzzer's coverage; the fuzz targets alone link libFuzzer.
if(VLMAX_FUZZ)
  target_compile_options(vlmax_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
# The web edition: the desktop core catches what a handler throws (a failure
# is a notice, not the end of the program), so everything is built to catch
# exceptions.
if(EMSCRIPTEN)
  target_compile_options(vlmax_options INTERFACE -sDISABLE_EXCEPTION_CATCHING=0)
  target_link_options(vlmax_options INTERFACE -sDISABLE_EXCEPTION_CATCHING=0)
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

# vlmax_headers(<target> <path>...)
#
# The headers <target> shows to its own sources and to every target that
# links it. Each path, a folder or one header named from the source root
# ("cipher", "services/desktop_services.h"), appears under the same name in
# an include folder of the target's own, <build>/include/<target>, as a
# symbolic link to the source. Includes keep naming their folder
# (#include "cipher/cipher.h"), and a source sees only the headers of its
# target and of the targets it links: an include of a tier above, or of one
# not linked, does not build. A folder that moves changes its path here.
function(vlmax_headers target)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  # Links only: removing them leaves the sources alone.
  file(REMOVE_RECURSE ${root})
  foreach(path ${ARGN})
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${path})
      message(FATAL_ERROR "vlmax_headers(${target}): no ${path} in the source tree")
    endif()
    cmake_path(GET path PARENT_PATH parent)
    file(MAKE_DIRECTORY ${root}/${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
  endforeach()
  # What it shows, for the check that an include without a folder does not
  # reach another target's header beside it (tests/checks).
  set_property(TARGET ${target} APPEND PROPERTY VLMAX_HEADERS ${ARGN})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# vlmax_library_variant(<name> OF <library> DEFINITIONS <definitions...>)
#
# A second static library from the sources, settings and links of
# <library>, compiled with the definitions added: the same tier built as
# another machine runs it (VLMAX_NO_VECTORS: without AVX2). Properties set
# on single source files in the library's folder do not carry over.
function(vlmax_library_variant name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OF" "DEFINITIONS")
  get_target_property(folder ${arg_OF} SOURCE_DIR)
  get_target_property(sources ${arg_OF} SOURCES)
  set(files)
  foreach(source ${sources})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder})
    list(APPEND files ${source})
  endforeach()
  add_library(${name} STATIC ${files})
  foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS
                   INTERFACE_COMPILE_DEFINITIONS COMPILE_OPTIONS INTERFACE_COMPILE_OPTIONS
                   LINK_LIBRARIES INTERFACE_LINK_LIBRARIES INTERFACE_LINK_OPTIONS CXX_STANDARD)
    get_target_property(value ${arg_OF} ${property})
    if(value)
      set_property(TARGET ${name} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
endfunction()

# vlmax_windows_resources(TARGET NAME DESCRIPTION MANIFEST [ICON]): the
# version resource every Windows program of the project carries (the
# project's version, company and product; NAME.exe as its file name), its
# manifest and, when given, its icon, compiled into TARGET. The resource
# compiler must be enabled where TARGET is made.
function(vlmax_windows_resources target name description manifest)
  set(VLMAX_RC_NAME ${name})
  set(VLMAX_RC_DESCRIPTION ${description})
  set(VLMAX_RC_MANIFEST ${manifest})
  set(depends ${manifest})
  if(ARGC GREATER 4)
    set(VLMAX_RC_ICON "1 ICON \"${ARGV4}\"")
    list(APPEND depends ${ARGV4})
  else()
    set(VLMAX_RC_ICON "")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows_resources.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${depends}")
  target_sources(${target} PRIVATE ${rc})
endfunction()
