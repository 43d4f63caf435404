# The window on Qt Widgets: the window definition and its wiring, the window operations
# and the fax-log model offscreen; on a real X server, the input held during a blocking
# wait and a log-in against the stand-in service, with screenshots.
find_package(Qt6 REQUIRED COMPONENTS Test)
find_library(QUILLORA_XCB_LIBRARY xcb REQUIRED)

# Tests run as root, where Qt WebEngine refuses to start with its sandbox on.
quillora_add_test(qt_window_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/qt_window_test_main.cpp
            ${CMAKE_CURRENT_LIST_DIR}/qt_wiring_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/qt_window_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/qt_fax_log_model_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/qt_accessibility_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/qt_navigation_test.cpp
    LIBS quillora_qt quillora_support_core Qt6::Test
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1"
    LABELS qt)

quillora_add_test(qt_real_window_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/qt_window_test_main.cpp
            ${CMAKE_CURRENT_LIST_DIR}/qt_real_window_test.cpp
    LIBS quillora_qt quillora_support_core quillora_support_standin Qt6::Test
         ${QUILLORA_XCB_LIBRARY}
    WRAPPER ${CMAKE_CURRENT_LIST_DIR}/run_in_xvfb.sh
    LABELS xvfb
    TIMEOUT 180)
# With a wrapper, quillora_add_test takes one environment variable at most; these go on
# afterwards.
set_tests_properties(qt_real_window_test PROPERTIES ENVIRONMENT
    "QUILLORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};QTWEBENGINE_DISABLE_SANDBOX=1;QUILLORA_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}")
