# The controller's logic against the recording window, in-memory stores and the
# hand-driven asynchronous transport. Requests that need a peer go to a closed port, or
# to the loopback web server where a test needs the service's answer.
quillora_add_test(controller_test
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/controller_frame_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/controller_setup_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/controller_async_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/controller_actions_test.cpp
    LIBS quillora_core quillora_support_core quillora_support_http
    LABELS core)
