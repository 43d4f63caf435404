# Sequential service requests through fetchServiceReply against the same GETs by curl: a
# small fetch program, and a server built on the tests' loopback web server.
# bench/http_fetch.sh runs the comparison.
if(NOT TARGET quillora_support_http)
    message(STATUS "HTTP fetch benchmark skipped: it needs the tests' support (QUILLORA_BUILD_TESTS)")
    return()
endif()

add_executable(http_bench_fetch ${CMAKE_CURRENT_LIST_DIR}/http_bench_fetch.cpp)
target_link_libraries(http_bench_fetch PRIVATE quillora_core)

add_executable(http_bench_server ${CMAKE_CURRENT_LIST_DIR}/http_bench_server.cpp)
target_link_libraries(http_bench_server PRIVATE quillora_support_http)
