# A fax-log refresh from the stand-in service into the real table, 100,000 records
# against 10,000, by Google Benchmark in one run; bench/fax_log.sh runs it and prints
# the ratio.
if(NOT TARGET quillora_qt OR NOT TARGET quillora_support_standin)
    message(STATUS "Fax-log benchmark skipped: it needs the window (QUILLORA_WITH_QT) and the tests' support (QUILLORA_BUILD_TESTS)")
    return()
endif()
find_package(benchmark REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Test)

add_executable(fax_log_bench ${CMAKE_CURRENT_LIST_DIR}/fax_log_bench.cpp)
target_include_directories(fax_log_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/qt)
target_link_libraries(fax_log_bench PRIVATE quillora_qt quillora_support_core
                                            quillora_support_standin Qt6::Test
                                            benchmark::benchmark)
