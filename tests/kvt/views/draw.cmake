# The drawing routines of the analysis views: grid, fit step, cycle view screen and page.
find_package(Qt6 REQUIRED COMPONENTS Gui)
velvix_add_test(NAME test_views_draw
    SOURCES ${PROJECT_SOURCE_DIR}/tests/support/qt_env.cpp
        ${CMAKE_CURRENT_LIST_DIR}/draw_fixture.h
        ${CMAKE_CURRENT_LIST_DIR}/view_grid_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/compare_draw_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/cycle_draw_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/cycle_page_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/text_recorder.h
        ${CMAKE_CURRENT_LIST_DIR}/velocity_graph_draw_test.cpp
    LIBS views_draw outside_draw Qt6::Gui)
# The page draws Japanese texts: use the programs' font mapping.
target_compile_definitions(test_views_draw PRIVATE VELVIX_TEST_JAPANESE_FONTS)
