# Runs one libFuzzer target for SECONDS from CORPUS, which is seeded from the
# files and folders in SEEDS. Fails when the fuzzer reports a crash, a leak,
# a sanitizer error or a time-out.
file(MAKE_DIRECTORY ${CORPUS})
foreach(seed ${SEEDS})
  if(IS_DIRECTORY ${seed})
    file(GLOB_RECURSE files LIST_DIRECTORIES false ${seed}/*)
  else()
    set(files ${seed})
  endif()
  foreach(f ${files})
    string(SHA1 id "${f}")
    configure_file(${f} ${CORPUS}/seed-${id} COPYONLY)
  endforeach()
endforeach()
get_filename_component(artifacts ${CORPUS}/../artifacts ABSOLUTE)
file(MAKE_DIRECTORY ${artifacts})
execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
                        -print_final_stats=1 -artifact_prefix=${artifacts}/ ${CORPUS}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fuzzer ${FUZZER} failed (${rc}); the input is in ${artifacts}")
endif()
