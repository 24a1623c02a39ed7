# The choices the Windows builds depend on, as functions of plain values so that
# tests/cmake/windows_build_choices_test.cmake can check every branch with `cmake -P` on any
# machine (no Windows toolchain needed).

# The C runtime an MSVC build links, in CMAKE_MSVC_RUNTIME_LIBRARY's form, for a vcpkg triplet
# (empty when vcpkg is not used). The program must not import the VC++ runtime DLLs
# (tests/e2e/installed_copy_test.cpp), so it links the runtime statically; the libraries a
# triplet builds (GoogleTest) must use the same runtime, or the link fails (LNK2038). A triplet
# whose libraries use the DLL runtime cannot give such a build: `error` says why, else it is empty.
function(tesselora_msvc_runtime triplet runtime_var error_var)
  set(static_runtime "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  set(error "")
  if(triplet STREQUAL "" OR triplet MATCHES "-static$")
    # No vcpkg (libraries found elsewhere must be built with /MT), or a triplet of static
    # libraries on the static runtime (x64-windows-static).
    set(runtime "${static_runtime}")
  else()
    # x64-windows (DLLs) and x64-windows-static-md (static libraries on the DLL runtime).
    set(runtime "${static_runtime}DLL")
    set(error "the vcpkg triplet ${triplet} builds its libraries on the VC++ runtime DLLs, which "
              "tesselora.exe must not import; use x64-windows-static")
  endif()
  set(${runtime_var} "${runtime}" PARENT_SCOPE)
  set(${error_var} "${error}" PARENT_SCOPE)
endfunction()

# Where GoogleTest comes from: "sources" (Debian's /usr/src/googletest, built with the cross
# compiler) only when cross-compiling on a Linux host; "package" (find_package: vcpkg for
# Visual Studio, the MSYS2 package for MinGW) for every build on Windows itself.
function(tesselora_gtest_origin crosscompiling host_system origin_var)
  if(crosscompiling AND host_system STREQUAL "Linux")
    set(${origin_var} "sources" PARENT_SCOPE)
  else()
    set(${origin_var} "package" PARENT_SCOPE)
  endif()
endfunction()
