# Run by cpack after it made the packages. CPack 3.25 writes the absolute
# paths of its staging folder into the -dbgsym package's md5sums, where
# dpkg expects paths relative to the root: such a list is of no use to
# dpkg --verify and makes the package differ from one build folder to the
# next. The package is unpacked, the list made relative and the package
# built again with dpkg-deb, with the time stamps of SOURCE_DATE_EPOCH that
# the project's cpack configuration sets.
# The packages are still in cpack's temporary folder, from where it copies
# them out after this script.
set(debug_packages ${CPACK_PACKAGE_FILES})
list(FILTER debug_packages INCLUDE REGEX "\\.ddeb$")
foreach(package IN LISTS debug_packages)
  set(work ${CPACK_TOPLEVEL_DIRECTORY}/_fix_dbgsym)
  file(REMOVE_RECURSE ${work})
  execute_process(COMMAND dpkg-deb --raw-extract ${package} ${work} COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${work}/DEBIAN/md5sums sums)
  string(REGEX REPLACE "(^|\n)([0-9a-f]+  )/[^\n]*/usr/lib/debug/" "\\1\\2usr/lib/debug/" sums
         "${sums}")
  file(WRITE ${work}/DEBIAN/md5sums "${sums}")
  # Its copyright and changelog are those of the package it belongs to (and
  # depends on), as in Debian's own debug packages.
  file(MAKE_DIRECTORY ${work}/usr/share/doc)
  file(CREATE_LINK korvan3389 ${work}/usr/share/doc/korvan3389-dbgsym SYMBOLIC)
  # One compressor thread: xz's output with several depends on their number.
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --threads-max=1 --build ${work}
                          ${package}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${work})
endforeach()
