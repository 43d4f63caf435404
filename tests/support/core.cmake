# Test doubles of the platform: the recording window, the in-memory stores and the
# hand-driven asynchronous transport.
add_library(quillora_support_core STATIC ${CMAKE_CURRENT_LIST_DIR}/recording_window.cpp)
target_include_directories(quillora_support_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quillora_support_core PUBLIC quillora_core)
