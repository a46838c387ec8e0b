# The readers of files that come from outside: Remote.db (its cipher text
# and the document inside) and the import files.
set(store_cases ${PROJECT_SOURCE_DIR}/tests/data/store)
korvan_add_fuzz(cipher_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/cipher_fuzz.cpp
                LIBS korvan_store SEEDS ${store_cases})
korvan_add_fuzz(document_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/document_fuzz.cpp
                LIBS korvan_store korvan_codec SEEDS ${store_cases})
korvan_add_fuzz(import_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/import_fuzz.cpp
                LIBS korvan_transfer korvan_store korvan_codec SEEDS ${store_cases})
