# The HTTP client and the synchronous transport, against the loopback web server.
quillora_add_test(http_client_test
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/http_client_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/http_text_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/http_rules_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/http_hostile_test.cpp
    LIBS quillora_net_http quillora_support_http Boost::headers
    LABELS net)
# The User-Agent line carries the version the build writes there.
target_include_directories(http_client_test PRIVATE ${CMAKE_BINARY_DIR}/generated)

quillora_add_test(service_transport_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_transport_test.cpp
    LIBS quillora_core quillora_support_core quillora_support_http
    LABELS net)
