# libFuzzer targets, built by the `fuzz` preset with Debian's clang. Every
# target is also a CTest test (label `fuzz`) that fuzzes for a bounded time
# from a corpus seeded with the repository's data cases, so a run in CI is
# reproducible in length and starts from known-good inputs.
#
# korvan_add_fuzz(name SOURCES ... LIBS ... [SEEDS dir...] [SECONDS n])
# Seeds are copied into a corpus folder of the build tree; the fuzzer adds
# what it finds there, never into the source tree.
set(KORVAN_FUZZ_SECONDS 20 CACHE STRING "How long each fuzz test runs")

function(korvan_add_fuzz name)
  cmake_parse_arguments(F "" "SECONDS" "SOURCES;LIBS;SEEDS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS} korvan_warnings)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(seconds ${KORVAN_FUZZ_SECONDS})
  if(F_SECONDS)
    set(seconds ${F_SECONDS})
  endif()
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus/${name})
  set(seed_args)
  foreach(seed ${F_SEEDS})
    list(APPEND seed_args ${seed})
  endforeach()
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${name}> -DCORPUS=${corpus}
                   "-DSEEDS=${seed_args}" -DSECONDS=${seconds}
                   -P ${PROJECT_SOURCE_DIR}/cmake/run-fuzzer.cmake)
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()
