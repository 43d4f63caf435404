# The window's main roads against the stand-in service: a fax with a document chosen in
# the open dialog, the fax log in the table, registration, and the payment page. They
# run offscreen: nothing on these roads depends on the X server's input path (the real
# window test covers that), and so each test runs on its own, side by side with others.
quillora_add_test(qt_real_window_roads_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/qt_window_test_main.cpp
            ${CMAKE_CURRENT_LIST_DIR}/qt_real_window_roads_test.cpp
    LIBS quillora_qt quillora_support_core quillora_support_standin Qt6::Test
    ENVIRONMENT QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
                QUILLORA_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}
    LABELS qt
    TIMEOUT 60)
