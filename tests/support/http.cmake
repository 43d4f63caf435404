# The loopback web server that HTTP tests talk to, and that benchmarks may load.
find_package(Boost 1.81 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
add_library(quillora_support_http STATIC ${CMAKE_CURRENT_LIST_DIR}/http_test_server.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tls_test_peer.cpp)
target_include_directories(quillora_support_http PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quillora_support_http
    PUBLIC Threads::Threads PRIVATE Boost::headers ZLIB::ZLIB OpenSSL::SSL OpenSSL::Crypto)
target_compile_definitions(quillora_support_http
    PRIVATE QUILLORA_TEST_TLS_DIR="${CMAKE_CURRENT_LIST_DIR}/tls")
target_compile_definitions(quillora_support_http PRIVATE BOOST_ASIO_NO_DEPRECATED)
