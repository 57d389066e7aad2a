add_library(views_draw STATIC
    ${CMAKE_CURRENT_LIST_DIR}/view_grid.cpp ${CMAKE_CURRENT_LIST_DIR}/view_grid.h
    ${CMAKE_CURRENT_LIST_DIR}/compare_draw.cpp ${CMAKE_CURRENT_LIST_DIR}/compare_draw.h
    ${CMAKE_CURRENT_LIST_DIR}/compare_slots.cpp ${CMAKE_CURRENT_LIST_DIR}/compare_slots.h
    ${CMAKE_CURRENT_LIST_DIR}/cycle_draw.cpp ${CMAKE_CURRENT_LIST_DIR}/cycle_draw.h
    ${CMAKE_CURRENT_LIST_DIR}/graph_draw.cpp ${CMAKE_CURRENT_LIST_DIR}/graph_draw.h
    ${CMAKE_CURRENT_LIST_DIR}/velocity_draw.cpp ${CMAKE_CURRENT_LIST_DIR}/velocity_draw.h
)
target_include_directories(views_draw PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(views_draw PUBLIC document appcore horizontal outside_draw Qt6::Gui)
