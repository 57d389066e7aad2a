# Cycle detection, cycle curves, velocities, mean cycle and the value-list numbers (no Qt).
add_library(cycle_analysis STATIC
    ${CMAKE_CURRENT_LIST_DIR}/cycle_analysis.cpp ${CMAKE_CURRENT_LIST_DIR}/cycle_analysis.h
    ${CMAKE_CURRENT_LIST_DIR}/cycle_curves.cpp ${CMAKE_CURRENT_LIST_DIR}/cycle_curves.h
    ${CMAKE_CURRENT_LIST_DIR}/cycle_spline.cpp ${CMAKE_CURRENT_LIST_DIR}/cycle_spline.h
    ${CMAKE_CURRENT_LIST_DIR}/cycle_values.cpp ${CMAKE_CURRENT_LIST_DIR}/cycle_values.h
    ${CMAKE_CURRENT_LIST_DIR}/analysis_results.h
)
target_include_directories(cycle_analysis PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(cycle_analysis PUBLIC common outside_tool appcore)
