# Linux settings.
find_package(Threads REQUIRED)
set(KORVAN_HEADER_ONLY_DIR "")

# CLI11 and nlohmann-json are header-only; look them up so that a missing
# package is named at configure time rather than by a compile error.
find_path(KORVAN_CLI11_INCLUDE CLI/CLI.hpp)
find_path(KORVAN_JSON_INCLUDE nlohmann/json.hpp)
if(NOT KORVAN_CLI11_INCLUDE)
  message(FATAL_ERROR "CLI11 (CLI/CLI.hpp) is missing: install the Debian package libcli11-dev")
endif()
if(NOT KORVAN_JSON_INCLUDE)
  message(FATAL_ERROR "nlohmann-json (nlohmann/json.hpp) is missing: install the Debian package "
                      "nlohmann-json3-dev")
endif()
