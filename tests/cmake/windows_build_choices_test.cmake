cmake_minimum_required(VERSION 3.20)
# Run with `cmake -P`: every branch of cmake/windows_build_choices.cmake against the builds the
# README names (and the ones it does not, which must be refused or kept apart).
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/windows_build_choices.cmake")

set(failures 0)
macro(expect what got want)
  if(NOT "${got}" STREQUAL "${want}")
    message(SEND_ERROR "${what}: got \"${got}\", want \"${want}\"")
    math(EXPR failures "${failures} + 1")
  endif()
endmacro()

# triplet | runtime | refused
set(runtime_cases
  "x64-windows-static|MultiThreaded$<$<CONFIG:Debug>:Debug>|no"
  "|MultiThreaded$<$<CONFIG:Debug>:Debug>|no"
  "x64-windows|MultiThreaded$<$<CONFIG:Debug>:Debug>DLL|yes"
  "x64-windows-static-md|MultiThreaded$<$<CONFIG:Debug>:Debug>DLL|yes")
foreach(case IN LISTS runtime_cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 triplet)
  list(GET fields 1 want_runtime)
  list(GET fields 2 want_refused)
  tesselora_msvc_runtime("${triplet}" runtime error)
  expect("runtime of triplet '${triplet}'" "${runtime}" "${want_runtime}")
  if(error STREQUAL "")
    set(refused no)
  else()
    set(refused yes)
  endif()
  expect("triplet '${triplet}' refused" "${refused}" "${want_refused}")
endforeach()

# crosscompiling | host | origin
set(gtest_cases
  "TRUE|Linux|sources"      # scripts/build.sh: mingw-w64 on Debian
  "FALSE|Windows|package"   # Visual Studio with vcpkg
  "FALSE|Windows|package"   # MinGW (MSYS2) on Windows: not cross-compiling
  "TRUE|Windows|package"    # a cross toolchain file used on a Windows host
  "FALSE|Linux|package")
foreach(case IN LISTS gtest_cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 crosscompiling)
  list(GET fields 1 host)
  list(GET fields 2 want)
  tesselora_gtest_origin("${crosscompiling}" "${host}" origin)
  expect("GoogleTest origin, crosscompiling=${crosscompiling} host=${host}" "${origin}" "${want}")
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} Windows build choices are wrong")
endif()
message(STATUS "Windows build choices: all cases hold")
