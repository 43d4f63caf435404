# The upload benchmark (bench/ftp_upload.sh): Quillora's FTP client, the same upload by
# libcurl and by bare sockets, and the sink server they all send to.
find_package(CURL REQUIRED)

add_executable(ftp_bench_upload ${CMAKE_CURRENT_LIST_DIR}/ftp_bench_upload.cpp)
target_link_libraries(ftp_bench_upload PRIVATE quillora_net_ftp)

add_executable(ftp_bench_curl ${CMAKE_CURRENT_LIST_DIR}/ftp_bench_curl.cpp)
target_link_libraries(ftp_bench_curl PRIVATE CURL::libcurl)

add_executable(ftp_bench_raw ${CMAKE_CURRENT_LIST_DIR}/ftp_bench_raw.cpp)

add_executable(ftp_bench_sink ${CMAKE_CURRENT_LIST_DIR}/ftp_bench_sink.cpp)
