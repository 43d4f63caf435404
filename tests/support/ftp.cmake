# FTP peers for the tests: the launcher of a real FTP server (pyftpdlib, a process of its
# own), the scripted peer that runs inside the test process, and local files to upload.
add_library(quillora_support_ftp STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ftp_local_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ftp_loopback.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ftp_scripted_peer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ftp_server_process.cpp)
target_include_directories(quillora_support_ftp PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(quillora_support_ftp
    PRIVATE QUILLORA_FTP_SERVER_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/ftp_server.py"
            BOOST_ASIO_NO_DEPRECATED)
target_link_libraries(quillora_support_ftp PUBLIC Threads::Threads PRIVATE Boost::headers)
