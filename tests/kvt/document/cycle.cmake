# Cycle detection, curves and value lists.
velvix_add_test(NAME test_cycle
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/cycle_split_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/cycle_curves_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/cycle_analysis_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/cycle_values_test.cpp
    LIBS cycle_analysis)

# The document's analysis hooks.
if(TARGET document)
    velvix_add_test(NAME test_cycle_document
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/cycle_document_test.cpp
        LIBS document)
endif()

# kvtbatch analyse and values against the document.
if(TARGET kvtbatch AND TARGET document)
    velvix_add_test(NAME test_cycle_kvtbatch
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/cycle_kvtbatch_test.cpp
        LIBS document nlohmann_json::nlohmann_json)
    target_compile_definitions(test_cycle_kvtbatch PRIVATE
        KVTBATCH_PATH="$<TARGET_FILE:kvtbatch>")
    add_dependencies(test_cycle_kvtbatch kvtbatch)
endif()
