# The stand-in fax service and its launcher, which the end-to-end tests stand on.
quillora_add_test(standin_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/standin_test.cpp
    LIBS quillora_support_standin quillora_core quillora_net_http
    LABELS standin)
