# The readers of other tools' host files: tables, and the XML of RDCMan and
# mRemoteNG (no DTD, no entities, bounded nesting).
set(transfer_cases ${PROJECT_SOURCE_DIR}/tests/data/transfer)
korvan_add_fuzz(transfer_csv_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/transfer_csv_fuzz.cpp
                LIBS korvan_transfer korvan_codec SEEDS ${transfer_cases})
korvan_add_fuzz(transfer_xml_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/transfer_xml_fuzz.cpp
                LIBS korvan_transfer korvan_codec SEEDS ${transfer_cases})
