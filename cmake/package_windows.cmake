# Makes Korvan3389-<version>-win32.zip from a built Windows tree:
# Korvan3389.exe and korvanctl.exe stripped, each linked by
# --add-gnu-debuglink to its debug file, which stays outside the zip in
# debug/ beside it for reading crash reports; and the README.
#   cmake -DBUILD_DIR=build/windows -DSOURCE_DIR=. -DOUTPUT_DIR=... \
#         [-DSOURCE_DATE_EPOCH=...] -P cmake/package_windows.cmake
# The zip's entries are in a fixed order with the commit's time and nothing
# of the files on disk but their contents, so the same commit gives the
# same zip.
cmake_minimum_required(VERSION 3.25)
foreach(var BUILD_DIR SOURCE_DIR OUTPUT_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
load_cache(${BUILD_DIR} READ_WITH_PREFIX tree_ CMAKE_OBJCOPY CMAKE_STRIP CMAKE_PROJECT_VERSION)
if(NOT tree_CMAKE_OBJCOPY OR NOT tree_CMAKE_STRIP OR NOT tree_CMAKE_PROJECT_VERSION)
  message(FATAL_ERROR "${BUILD_DIR} is not a configured Windows build tree")
endif()
if(NOT SOURCE_DATE_EPOCH)
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${SOURCE_DIR}
                  OUTPUT_VARIABLE SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
endif()

set(name Korvan3389-${tree_CMAKE_PROJECT_VERSION}-win32)
set(stage ${OUTPUT_DIR}/${name})
set(debug ${OUTPUT_DIR}/debug)
file(REMOVE_RECURSE ${stage} ${OUTPUT_DIR}/${name}.zip)
file(MAKE_DIRECTORY ${stage} ${debug})

find_program(PYTHON3 python3 REQUIRED)
# objcopy and strip put the time of their run into the PE header; this puts
# the linker's 0 back.
set(clear_timestamp ${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/pe_clear_timestamp.py)

function(run)
  execute_process(COMMAND ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

set(entries)
foreach(exe Korvan3389.exe korvanctl.exe)
  set(built ${BUILD_DIR}/bin/${exe})
  if(NOT EXISTS ${built})
    message(FATAL_ERROR "${built} is missing: build the Windows tree first")
  endif()
  run(${tree_CMAKE_OBJCOPY} --only-keep-debug ${built} ${debug}/${exe}.debug)
  run(${clear_timestamp} ${debug}/${exe}.debug)
  run(${tree_CMAKE_STRIP} --strip-all -o ${stage}/${exe} ${built})
  # The link holds the debug file's name and checksum; a debugger looks for
  # it beside the executable or in its debug folders.
  run(${tree_CMAKE_OBJCOPY} --add-gnu-debuglink=${debug}/${exe}.debug ${stage}/${exe})
  run(${clear_timestamp} ${stage}/${exe})
  list(APPEND entries ${name}/${exe})
endforeach()
configure_file(${SOURCE_DIR}/packaging/windows/README.txt ${stage}/README.txt COPYONLY)
list(APPEND entries ${name}/README.txt)

list(SORT entries)
run(${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/make_zip.py ${OUTPUT_DIR}/${name}.zip
    ${SOURCE_DATE_EPOCH} ${OUTPUT_DIR} ${entries})
message(STATUS "${OUTPUT_DIR}/${name}.zip")
