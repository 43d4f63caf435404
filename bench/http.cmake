# The HTTP benchmarks (bench/http_requests.sh, bench/http_get.sh): Quillora's fetch, the
# same GETs by libcurl and by bare sockets, and the loopback server they all talk to.
# Only these references link libcurl; the program never does.
find_package(CURL REQUIRED)

add_executable(http_bench_fetch ${CMAKE_CURRENT_LIST_DIR}/http_bench_fetch.cpp)
target_link_libraries(http_bench_fetch PRIVATE quillora_core)

add_executable(http_bench_curl ${CMAKE_CURRENT_LIST_DIR}/http_bench_curl.cpp)
target_link_libraries(http_bench_curl PRIVATE CURL::libcurl)

add_executable(http_bench_raw ${CMAKE_CURRENT_LIST_DIR}/http_bench_raw.cpp)

add_executable(http_bench_server ${CMAKE_CURRENT_LIST_DIR}/http_bench_server.cpp)
target_link_libraries(http_bench_server PRIVATE Threads::Threads)
