# The stand-in fax service: a Python process (web server and FTP upload server) and
# the class that starts it and talks to its control interface.
add_library(quillora_support_standin STATIC ${CMAKE_CURRENT_LIST_DIR}/standin_service.cpp)
target_include_directories(quillora_support_standin PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quillora_support_standin
    PUBLIC quillora_core
    PRIVATE quillora_net_http Boost::headers)
# Where the script is when QUILLORA_SOURCE_DIR is not set (a test run outside ctest).
target_compile_definitions(quillora_support_standin
    PRIVATE QUILLORA_STANDIN_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/standin_service.py")
