# The host toolkit's drawing primitives and window helpers over QPainter and Qt Widgets.
if(NOT TARGET Qt6::Widgets)
    return()
endif()
add_library(outside_draw STATIC
    ${CMAKE_CURRENT_LIST_DIR}/tools_draw.cpp ${CMAKE_CURRENT_LIST_DIR}/tools_draw.h
    ${CMAKE_CURRENT_LIST_DIR}/qn_widgets.cpp ${CMAKE_CURRENT_LIST_DIR}/qn_widgets.h
    ${CMAKE_CURRENT_LIST_DIR}/qn_setting_wnd.cpp ${CMAKE_CURRENT_LIST_DIR}/qn_setting_wnd.h
)
set_target_properties(outside_draw PROPERTIES AUTOMOC ON)
target_include_directories(outside_draw PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(outside_draw PUBLIC outside_tool framework Qt6::Widgets)
