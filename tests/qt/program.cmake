# The built program started whole, offscreen, against the stand-in service and a real
# keyring: what main() itself does with the preferences and the credential store.
quillora_add_test(program_start_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_start_test.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_test_main.cpp
    LIBS quillora_qt quillora_support_core quillora_support_standin
    WRAPPER ${PROJECT_SOURCE_DIR}/tests/support/with-keyring.sh
    LABELS keyring
    TIMEOUT 180)
target_compile_definitions(program_start_test PRIVATE QUILLORA_PROGRAM="$<TARGET_FILE:quillora>")
add_dependencies(program_start_test quillora)
# The same program on an X server of its own, where a start without OpenGL shows: what
# reaches the terminal.
add_test(NAME program_quiet_start_test
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/run_in_xvfb.sh $<TARGET_FILE:program_start_test>)
set_tests_properties(program_start_test PROPERTIES LABELS "qt;keyring"
    ENVIRONMENT "GTEST_FILTER=-QuietStart.*")
set_tests_properties(program_quiet_start_test PROPERTIES LABELS "qt;xvfb" TIMEOUT 180
    ENVIRONMENT "GTEST_FILTER=QuietStart.*")
