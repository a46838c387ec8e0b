# The reader of sealed Remote.db files, seeded with the known-answer file.
korvan_add_fuzz(seal_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/seal_fuzz.cpp LIBS korvan_seal
                SEEDS ${PROJECT_SOURCE_DIR}/tests/data/seal)
