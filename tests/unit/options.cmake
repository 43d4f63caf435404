# The network clients' shared rules: the defaults of their options against the figures
# agreed for them, and what they do with an exception from inside.
quillora_add_test(option_defaults_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/option_defaults_test.cpp
    LIBS quillora_net
    LABELS net)
quillora_add_test(failure_boundary_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/failure_boundary_test.cpp
    LIBS quillora_net
    LABELS net)
