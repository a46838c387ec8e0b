# The two effect libraries the program carries: the skin library (the look
# of every window) and the ripple library (the banner's water). Each tree
# builds its own, for its own processor, and embeds the bytes; they are
# never written beside the program.
#
# No C runtime: the loader that maps them sets up no thread-local storage
# and runs no constructors, so they have their own entry point, take memory
# from the process heap, use no exceptions, and import only system DLLs.
# libgcc is linked for the helpers the compiler may call (stack probes).
include(${PROJECT_SOURCE_DIR}/cmake/embed.cmake)

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(entry_prefix "")
  set(entry_suffix "")
  set(stdcall_fixup "")
else()
  # i686 C names carry a leading underscore, stdcall ones their argument
  # bytes. The .def files name the exports undecorated on purpose (that is
  # what callers look up), so the linker's matching of the two is wanted.
  set(entry_prefix "_")
  set(entry_suffix "@12")
  set(stdcall_fixup "-Wl,--enable-stdcall-fixup")
endif()

function(korvan_effect_library name)
  cmake_parse_arguments(L "" "ENTRY;DEF" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${L_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/no_runtime.cpp ${L_DEF})
  set_target_properties(${name} PROPERTIES PREFIX "" LINKER_LANGUAGE CXX)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fno-exceptions -fno-rtti -fno-stack-protector
                                         -fno-threadsafe-statics -fno-asynchronous-unwind-tables)
  target_link_options(${name} PRIVATE -nostdlib -nostartfiles -s
                      -Wl,--entry,${entry_prefix}${L_ENTRY}${entry_suffix} -Wl,--kill-at
                      ${stdcall_fixup})
  target_link_libraries(${name} PRIVATE ${L_LIBS} kernel32 gcc korvan_warnings)
endfunction()

korvan_effect_library(korvan_ripple
  ENTRY KorvanRippleEntry
  DEF ${CMAKE_CURRENT_SOURCE_DIR}/ripple_library.def
  SOURCES ripple_library.cpp ${PROJECT_SOURCE_DIR}/core/effects/ripple_water.cpp
  LIBS gdi32 user32)

korvan_effect_library(korvan_skin
  ENTRY KorvanSkinEntry
  DEF ${CMAKE_CURRENT_SOURCE_DIR}/skin_library.def
  SOURCES skin_library.cpp ${PROJECT_SOURCE_DIR}/core/effects/skin_block.cpp
  LIBS comctl32 gdi32 user32)

korvan_embed_file(ripple_bytes kRippleLibrary $<TARGET_FILE:korvan_ripple> DEPENDS korvan_ripple)
korvan_embed_file(skin_bytes kSkinLibrary $<TARGET_FILE:korvan_skin> DEPENDS korvan_skin)
add_library(korvan_effect_blocks STATIC ${ripple_bytes} ${skin_bytes})
target_include_directories(korvan_effect_blocks PUBLIC ${PROJECT_SOURCE_DIR})

# The binding of the two libraries to the program: the skin engine of the
# start-up sequence and the main window's ripple banner.
add_library(korvan_effect_binding STATIC skin_engine.cpp ripple_banner.cpp)
target_link_libraries(korvan_effect_binding PUBLIC korvan_module comctl32 user32 gdi32
                      PRIVATE korvan_warnings)

# The two effects as the program uses them, with the carried bytes.
add_library(korvan_program_effects STATIC program_effects.cpp)
target_link_libraries(korvan_program_effects PUBLIC korvan_effect_binding korvan_effect_blocks
                      korvan_skin_block PRIVATE korvan_warnings)
