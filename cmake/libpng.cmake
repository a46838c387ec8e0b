# libpng for the Windows build, compiled from Debian's own source package
# with the same mingw toolchain as the program, so nothing built elsewhere is
# linked in and a clean clone needs no files from outside the repository.
# zlib comes from Debian's libz-mingw-w64-dev.
#
# The source is unpacked by scripts/install-deps (`apt-get source
# libpng1.6`, at the version Debian reports) into a cache outside the
# repository, shared by every build tree; configuring needs no network.
# Result: the imported target korvan::png.

include(ExternalProject)

include(${CMAKE_CURRENT_LIST_DIR}/debian_source.cmake)
korvan_debian_source(libpng_source_dir libpng1.6 CMakeLists.txt png.h)

set(libpng_prefix ${CMAKE_BINARY_DIR}/third_party/libpng)
set(libpng_library ${libpng_prefix}/lib/libpng16.a)

# Only the static library: no DLL, no tools, no tests. The hardware
# optimisations are left off because the i686 product must run on any x86.
ExternalProject_Add(libpng_build
  SOURCE_DIR ${libpng_source_dir}
  PREFIX ${libpng_prefix}
  INSTALL_DIR ${libpng_prefix}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
    -DPNG_SHARED=OFF
    -DPNG_STATIC=ON
    -DPNG_EXECUTABLES=OFF
    -DPNG_TESTS=OFF
    -DPNG_HARDWARE_OPTIMIZATIONS=OFF
    -DSKIP_INSTALL_EXECUTABLES=ON
    -DSKIP_INSTALL_PROGRAMS=ON
    -DSKIP_INSTALL_FILES=ON
  BUILD_BYPRODUCTS ${libpng_library}
  UPDATE_COMMAND ""
  USES_TERMINAL_BUILD OFF)

file(MAKE_DIRECTORY ${libpng_prefix}/include)
add_library(korvan::png STATIC IMPORTED GLOBAL)
set_target_properties(korvan::png PROPERTIES
  IMPORTED_LOCATION ${libpng_library}
  INTERFACE_INCLUDE_DIRECTORIES ${libpng_prefix}/include
  INTERFACE_LINK_LIBRARIES z)
add_dependencies(korvan::png libpng_build)
