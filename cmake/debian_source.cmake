# Where scripts/install-deps unpacked a Debian source package that a Windows
# build compiles with the mingw toolchain. The cache lies outside the
# repository and is shared by every build tree, so configuring needs no
# network.
include_guard(GLOBAL)

set(KORVAN_DEPS_CACHE "$ENV{HOME}/.cache/korvan" CACHE PATH
    "Folder for third-party sources unpacked by scripts/install-deps")
if(DEFINED ENV{KORVAN_DEPS_CACHE})
  set(KORVAN_DEPS_CACHE "$ENV{KORVAN_DEPS_CACHE}" CACHE PATH "" FORCE)
endif()

# korvan_debian_source(OUT PACKAGE FILE...): sets OUT to the newest unpacked
# source of PACKAGE that holds every FILE; an unpacking cut short lacks some
# and is passed over. Stops the configuration with a message when there is
# none.
function(korvan_debian_source out package)
  file(GLOB dirs LIST_DIRECTORIES true ${KORVAN_DEPS_CACHE}/${package}/${package}-*)
  list(FILTER dirs EXCLUDE REGEX "\\.(tar|dsc|gz|xz)|fetch-")
  set(complete)
  foreach(dir ${dirs})
    set(whole TRUE)
    foreach(file ${ARGN})
      if(NOT EXISTS ${dir}/${file})
        set(whole FALSE)
      endif()
    endforeach()
    if(whole)
      list(APPEND complete ${dir})
    endif()
  endforeach()
  if(NOT complete)
    message(FATAL_ERROR "Debian's ${package} source is not in ${KORVAN_DEPS_CACHE}/${package}: "
                        "run scripts/install-deps, which unpacks it there")
  endif()
  list(SORT complete)
  list(GET complete -1 newest)
  set(${out} ${newest} PARENT_SCOPE)
endfunction()
