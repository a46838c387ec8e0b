# Linux settings.
find_package(Threads REQUIRED)
set(KORVAN_HEADER_ONLY_DIR "")

include(${CMAKE_CURRENT_LIST_DIR}/../header_only.cmake)
