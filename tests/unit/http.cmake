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

# TLS against a peer that scripts its records, under an OpenSSL configuration that lets
# everything through, so that only the client's own checks can refuse.
quillora_add_test(http_tls_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_tls_test.cpp
    LIBS quillora_net_http quillora_support_http OpenSSL::SSL
    ENVIRONMENT "OPENSSL_CONF=${PROJECT_SOURCE_DIR}/tests/support/tls/permissive-openssl.cnf"
    LABELS net)
