# Time to the first painted window of quillora against a bare Qt Widgets program that
# shows the same window definition; bench/startup.sh runs the comparison.
if(NOT TARGET quillora)
    message(STATUS "Start-up benchmark skipped: it needs the program (QUILLORA_WITH_QT)")
    return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Widgets)

qt_wrap_ui(startup_reference_ui ${PROJECT_SOURCE_DIR}/resources/MainWindow.ui)
add_executable(startup_reference ${CMAKE_CURRENT_LIST_DIR}/startup_reference.cpp
                                 ${startup_reference_ui})
target_include_directories(startup_reference PRIVATE ${PROJECT_SOURCE_DIR}/src
                                                     ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(startup_reference PRIVATE Qt6::Widgets)
add_dependencies(startup_reference quillora)
