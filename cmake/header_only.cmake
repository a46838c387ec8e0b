# CLI11 and nlohmann-json are header-only; look them up so that a missing
# package is named at configure time rather than by a compile error. The
# caller may set KORVAN_HEADER_ONLY_SEARCH to further find_path arguments.
find_path(KORVAN_CLI11_INCLUDE CLI/CLI.hpp ${KORVAN_HEADER_ONLY_SEARCH})
find_path(KORVAN_JSON_INCLUDE nlohmann/json.hpp ${KORVAN_HEADER_ONLY_SEARCH})
if(NOT KORVAN_CLI11_INCLUDE)
  message(FATAL_ERROR "CLI11 (CLI/CLI.hpp) is missing: install the Debian package libcli11-dev")
endif()
if(NOT KORVAN_JSON_INCLUDE)
  message(FATAL_ERROR "nlohmann-json (nlohmann/json.hpp) is missing: install the Debian package "
                      "nlohmann-json3-dev")
endif()
