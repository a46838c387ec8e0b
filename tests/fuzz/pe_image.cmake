# The PE image loader over arbitrary bytes, seeded with small DLLs of both
# widths that Debian's Wine packages install (wine32 and wine64).
set(wine32 /usr/lib/i386-linux-gnu/wine/i386-windows)
set(wine64 /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
korvan_add_fuzz(pe_image_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pe_image_fuzz.cpp
  LIBS korvan_effects
  SECONDS 60
  SEEDS ${wine32}/sfc.dll ${wine64}/sfc.dll ${wine32}/version.dll ${wine64}/version.dll
        ${wine32}/xpsprint.dll)
