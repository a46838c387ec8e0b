# korvan_embed_file(OUT_VAR SYMBOL INPUT)
# Generates ${CMAKE_CURRENT_BINARY_DIR}/SYMBOL.cpp holding INPUT's bytes as
# `korvan::SYMBOL` and `korvan::SYMBOLSize`, regenerated when INPUT changes,
# and sets OUT_VAR to its path. INPUT may be the output of another custom
# command or a target's file ($<TARGET_FILE:...>; then pass DEPENDS).
function(korvan_embed_file out_var symbol input)
  cmake_parse_arguments(E "" "" "DEPENDS" ${ARGN})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_bytes.cmake
    DEPENDS ${input} ${E_DEPENDS} ${PROJECT_SOURCE_DIR}/cmake/embed_bytes.cmake
    COMMENT "Embedding ${symbol}"
    VERBATIM)
  set(${out_var} ${output} PARENT_SCOPE)
endfunction()
