set(CMAKE_AUTOMOC ON)
add_library(views STATIC
    ${CMAKE_CURRENT_LIST_DIR}/analysis_views.h
    ${CMAKE_CURRENT_LIST_DIR}/compare_view.cpp ${CMAKE_CURRENT_LIST_DIR}/compare_view.h
    ${CMAKE_CURRENT_LIST_DIR}/cycle_value_dlg.cpp ${CMAKE_CURRENT_LIST_DIR}/cycle_value_dlg.h
    ${CMAKE_CURRENT_LIST_DIR}/cycle_view.cpp ${CMAKE_CURRENT_LIST_DIR}/cycle_view.h
    ${CMAKE_CURRENT_LIST_DIR}/graph_view.cpp ${CMAKE_CURRENT_LIST_DIR}/graph_view.h
    ${CMAKE_CURRENT_LIST_DIR}/velocity_view.cpp ${CMAKE_CURRENT_LIST_DIR}/velocity_view.h
    ${CMAKE_CURRENT_LIST_DIR}/view_print.cpp ${CMAKE_CURRENT_LIST_DIR}/view_print.h
)
target_include_directories(views PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(views PUBLIC views_draw document framework outside_draw
    Qt6::Widgets Qt6::PrintSupport)
