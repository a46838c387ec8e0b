# Windows (mingw-w64 i686) settings.

# std::thread and the GoogleTest runner need winpthreads (the -posix compilers).
find_package(Threads REQUIRED)

# Target Windows 7 and later; the wide-character API is used throughout.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE
                        WIN32_LEAN_AND_MEAN NOMINMAX)

# One self-contained executable: no libgcc, libstdc++ or winpthread DLL beside it.
add_link_options(-static -static-libgcc -static-libstdc++)
# No link time in the PE headers of the programs and DLLs, so that a build
# of the same commit gives the same bytes.
add_link_options(-Wl,--no-insert-timestamp)

# Test programs run under Wine in a prefix private to this build tree.
set(KORVAN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
# Debian's wine64 package puts its loader under /usr/lib/wine; the wine
# package puts the launcher for 32-bit programs on the PATH.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  find_program(KORVAN_WINE NAMES wine64 PATHS /usr/lib/wine)
  set(wine_package wine64)
else()
  find_program(KORVAN_WINE NAMES wine PATHS /usr/lib/wine)
  set(wine_package "wine and wine32:i386")
endif()
if(NOT KORVAN_WINE)
  message(FATAL_ERROR "Wine is missing, and the Windows tests run under it: install the Debian "
                      "package ${wine_package} (scripts/install-deps does)")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/../wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

# CLI11 and nlohmann-json are header-only Debian packages installed for the
# host. Expose only their two folders to the cross compiler: adding all of
# /usr/include would pull glibc's headers into the Windows build.
# The host's include folders are searched on purpose, past the toolchain's
# root path.
set(KORVAN_HEADER_ONLY_SEARCH PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
include(${CMAKE_CURRENT_LIST_DIR}/../header_only.cmake)
set(KORVAN_HEADER_ONLY_DIR ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${KORVAN_HEADER_ONLY_DIR})
foreach(pair "CLI=${KORVAN_CLI11_INCLUDE}" "nlohmann=${KORVAN_JSON_INCLUDE}")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 dir)
  list(GET pair 1 include)
  if(NOT EXISTS ${KORVAN_HEADER_ONLY_DIR}/${dir})
    file(CREATE_LINK ${include}/${dir} ${KORVAN_HEADER_ONLY_DIR}/${dir} SYMBOLIC)
  endif()
endforeach()
