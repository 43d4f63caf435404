# Start-up: time to the first painted window of quillora against a bare Qt Widgets
# program that shows the same window definition, and time until the purchase page is
# loaded against a Qt program that shows only a web view with it. bench/startup.sh runs
# both.
if(NOT TARGET quillora)
    message(STATUS "Start-up benchmark skipped: it needs the program (QUILLORA_WITH_QT)")
    return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Widgets WebEngineWidgets)

qt_wrap_ui(startup_reference_ui ${PROJECT_SOURCE_DIR}/resources/MainWindow.ui)
add_executable(startup_reference ${CMAKE_CURRENT_LIST_DIR}/startup_reference.cpp
                                 ${startup_reference_ui})
target_include_directories(startup_reference PRIVATE ${PROJECT_SOURCE_DIR}/src
                                                     ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(startup_reference PRIVATE Qt6::Widgets)
add_dependencies(startup_reference quillora)

add_executable(startup_web_reference ${CMAKE_CURRENT_LIST_DIR}/startup_web_reference.cpp)
target_link_libraries(startup_web_reference PRIVATE Qt6::WebEngineWidgets)
