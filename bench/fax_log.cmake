# The fax-log refresh into the real table, one log size a process; bench/fax_log.sh
# runs it with the HTTP benchmarks' server and fetch tools.
if(NOT TARGET quillora_qt OR NOT TARGET quillora_support_core)
    message(STATUS "Fax-log benchmark skipped: it needs the window (QUILLORA_WITH_QT) and the tests' support (QUILLORA_BUILD_TESTS)")
    return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Test)

add_executable(fax_log_bench ${CMAKE_CURRENT_LIST_DIR}/fax_log_bench.cpp)
target_include_directories(fax_log_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/qt)
target_link_libraries(fax_log_bench PRIVATE quillora_qt quillora_support_core Qt6::Test)
