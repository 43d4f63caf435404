# The defaults of the network clients' options, against the figures agreed for them.
quillora_add_test(option_defaults_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/option_defaults_test.cpp
    LIBS quillora_net
    LABELS net)
