# Widgets of the analysis views, on the offscreen platform.
velvix_add_test(NAME test_views_windows
    SOURCES ${PROJECT_SOURCE_DIR}/tests/support/qt_env.cpp value_list_test.cpp
    LIBS views)
target_compile_definitions(test_views_windows PRIVATE VELVIX_TEST_JAPANESE_FONTS)
