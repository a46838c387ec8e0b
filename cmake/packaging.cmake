# The Debian package of the Linux program, made by CPack from the linux
# build tree (scripts/dev package runs it): the program, the RDP client
# stand-in, korvanctl with its manual page, the desktop entry and its icon.
# The executables go in stripped; their debug information goes into the
# -dbgsym package beside it, found again by build id.
include(GNUInstallDirs)

install(TARGETS korvanctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Dates in the package are those of the commit being built, so that two
# builds of one commit give the same bytes. SOURCE_DATE_EPOCH, when set,
# overrides it, as for every tool that honours it.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(KORVAN_SOURCE_DATE "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git log -1 --format=%ct
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE KORVAN_SOURCE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_result ERROR_QUIET)
  if(NOT git_result EQUAL 0 OR NOT KORVAN_SOURCE_DATE MATCHES "^[0-9]+$")
    set(KORVAN_SOURCE_DATE 0)
  endif()
endif()
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${KORVAN_SOURCE_DATE})
string(TIMESTAMP KORVAN_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP KORVAN_MANUAL_DATE "%Y-%m-%d" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")

set(KORVAN_MAINTAINER "Korvan3389 developers <korvan3389@users.noreply.invalid>")
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/korvan3389)
set(package_dir ${CMAKE_BINARY_DIR}/package-files)
file(MAKE_DIRECTORY ${package_dir})

# A package whose version has no Debian revision is a native one, and its
# changelog is changelog.gz in Debian's changelog format.
file(CONFIGURE OUTPUT ${package_dir}/changelog CONTENT
"korvan3389 (${PROJECT_VERSION}) unstable; urgency=medium

  * Korvan3389 ${PROJECT_VERSION}.

 -- ${KORVAN_MAINTAINER}  ${KORVAN_CHANGELOG_DATE}
")

# gzip -n leaves out the file's name and time, which would differ per build.
add_custom_command(
  OUTPUT ${package_dir}/changelog.gz
  COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${package_dir}/changelog ${package_dir}/changelog.gz
  DEPENDS ${package_dir}/changelog
  VERBATIM)
add_custom_command(
  OUTPUT ${package_dir}/korvanctl.1.gz
  COMMAND ${CMAKE_COMMAND} -DKORVANCTL=$<TARGET_FILE:korvanctl> -DVERSION=${PROJECT_VERSION}
          -DDATE=${KORVAN_MANUAL_DATE} -DOUTPUT=${package_dir}/korvanctl.1
          -P ${PROJECT_SOURCE_DIR}/cmake/manual_page.cmake
  COMMAND gzip -9nf ${package_dir}/korvanctl.1
  DEPENDS korvanctl ${PROJECT_SOURCE_DIR}/cmake/manual_page.cmake
  VERBATIM)
# The hand-written pages, compressed as Debian wants them.
set(written_pages)
foreach(page korvan3389.1 mstsc.exe.1)
  add_custom_command(
    OUTPUT ${package_dir}/${page}.gz
    COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${PROJECT_SOURCE_DIR}/packaging/debian/${page}
            ${package_dir}/${page}.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/${page}
    VERBATIM)
  list(APPEND written_pages ${package_dir}/${page}.gz)
endforeach()
add_custom_target(korvan_package_files ALL
                  DEPENDS ${package_dir}/changelog.gz ${package_dir}/korvanctl.1.gz
                          ${written_pages})

install(FILES ${package_dir}/korvanctl.1.gz ${written_pages}
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${package_dir}/changelog.gz
        DESTINATION ${doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvan3389)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KORVAN_MAINTAINER}")
set(CPACK_PACKAGE_VENDOR "Korvan")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch remote desktop manager")
set(CPACK_PACKAGE_DESCRIPTION
    "Korvan3389 keeps a list of Windows servers with their addresses, user names\n"
    "and passwords, shows which of them answer on their RDP port, and opens\n"
    "remote desktop sessions to one, several or all of them at once through\n"
    "FreeRDP. korvanctl reads and changes the same list from scripts.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE KORVAN_DEB_ARCH
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT KORVAN_DEB_ARCH)
  set(KORVAN_DEB_ARCH amd64)
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KORVAN_DEB_ARCH})
# korvan3389_<version>_<arch>.deb and korvan3389-dbgsym_<version>_<arch>.ddeb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the executables link (Qt 6, libsodium, libsecret, the C++ runtime) are
# found by dpkg-shlibdeps. What is used without being linked is named here:
# FreeRDP's client, which the stand-in starts; Qt's X11 platform plugin,
# without which the window cannot open; libpng, through which Qt reads the
# pictures; a font with the Chinese characters of the interface.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "freerdp2-x11, qt6-qpa-plugins, libpng16-16")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# The time stamps of the files in the package come from SOURCE_DATE_EPOCH
# when cpack runs; this file, read by cpack, sets it to the commit's date.
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack_project.cmake.in
               ${CMAKE_BINARY_DIR}/cpack_project.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack_project.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack_fix_dbgsym.cmake)
include(CPack)
