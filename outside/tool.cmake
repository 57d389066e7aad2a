# The host toolkit's non-drawing helpers and the settings store (no Qt).
add_library(outside_tool STATIC
    ${CMAKE_CURRENT_LIST_DIR}/profile.cpp ${CMAKE_CURRENT_LIST_DIR}/profile.h
    ${CMAKE_CURRENT_LIST_DIR}/qntools.cpp ${CMAKE_CURRENT_LIST_DIR}/qntools.h
    ${CMAKE_CURRENT_LIST_DIR}/tool.cpp ${CMAKE_CURRENT_LIST_DIR}/tool.h
)
target_include_directories(outside_tool PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(outside_tool PUBLIC common)
