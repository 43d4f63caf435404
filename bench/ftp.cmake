# Upload throughput of the FTP client against curl's: a small upload program, and a sink
# server built on the tests' scripted FTP peer. bench/ftp_upload.sh runs the comparison.
if(NOT TARGET quillora_support_ftp)
    message(STATUS "FTP upload benchmark skipped: it needs the tests' support (QUILLORA_BUILD_TESTS)")
    return()
endif()

add_executable(ftp_bench_upload ${CMAKE_CURRENT_LIST_DIR}/ftp_bench_upload.cpp)
target_link_libraries(ftp_bench_upload PRIVATE quillora_net_ftp)

add_executable(ftp_bench_sink ${CMAKE_CURRENT_LIST_DIR}/ftp_bench_sink.cpp)
target_link_libraries(ftp_bench_sink PRIVATE quillora_support_ftp)
