# Common compile options for every target of the project.
add_compile_options(-Wall -Wextra -Wshadow)
if(VELVIX_WERROR)
    add_compile_options(-Werror)
endif()
if(VELVIX_FUZZ)
    # Every library instrumented for coverage; the harnesses link the fuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(VELVIX_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# velvix_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [NO_UNITY])
# One GoogleTest executable, registered as one CTest test that runs offscreen. Programs
# with the shared Qt test environment (tests/support/qt_env.cpp) are GUI tests: labelled
# "gui" and listed in gui_tests.txt of the build folder for scripts/stress_tests.sh.
function(velvix_add_test)
    cmake_parse_arguments(T "NO_UNITY" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    # One translation unit for several test files: the test framework's templates are
    # compiled once per batch instead of once per file. NO_UNITY for files whose
    # namespace-scope names clash.
    if(NOT T_NO_UNITY)
        set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
    endif()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${T_NAME} PRIVATE
        VELVIX_TEST_OFFSCREEN_CONFIG="${PROJECT_SOURCE_DIR}/tests/support/offscreen.json")
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set(labels "")
    list(FILTER T_SOURCES INCLUDE REGEX "/qt_env\\.cpp$")
    if(T_SOURCES)
        set(labels gui)
        set_property(GLOBAL APPEND PROPERTY VELVIX_GUI_TESTS "$<TARGET_FILE:${T_NAME}>")
    endif()
    set_tests_properties(${T_NAME} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1"
        LABELS "${labels}"
        TIMEOUT 900)
endfunction()
