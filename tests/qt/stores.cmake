# The preferences, the credential store and the asynchronous transport on Qt, each
# against a real peer: INI files in a throwaway folder, gnome-keyring's secret service in
# a private D-Bus session, and a web server on loopback.
find_package(Qt6 REQUIRED COMPONENTS DBus)

set(stores_main ${CMAKE_CURRENT_LIST_DIR}/qt_test_main.cpp)
# These tests make an application object but no window, so they need no platform plugin.

quillora_add_test(qt_preferences_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/qt_preferences_test.cpp ${stores_main}
    LIBS quillora_qt quillora_support_core
    LABELS qt)

quillora_add_test(qt_transport_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/qt_transport_test.cpp ${stores_main}
    LIBS quillora_qt quillora_support_http
    LABELS qt)

# One keyring session for the whole executable. The cases of a store that cannot answer
# run apart, each in a process of its own: QtKeychain picks its backend once per process.
set(keyring ${PROJECT_SOURCE_DIR}/tests/support/with-keyring.sh)
quillora_add_test(qt_credential_store_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/qt_credential_store_test.cpp ${stores_main}
    LIBS quillora_qt quillora_support_core Qt6::DBus
    WRAPPER ${keyring}
    LABELS keyring)
# No session bus at all: the secret service cannot be reached.
add_test(NAME qt_credential_store_test_without_bus
    COMMAND $<TARGET_FILE:qt_credential_store_test>)
# A keyring that would answer, under an event loop that never runs GLib's main context.
add_test(NAME qt_credential_store_test_without_glib
    COMMAND ${keyring} $<TARGET_FILE:qt_credential_store_test>)
# No session bus on a KDE desktop: QtKeychain takes its KWallet path, the one where a
# plain-text fallback, if it were ever switched on, would write the password to a file.
# KDE_SESSION_VERSION=4 makes the choice KWallet whatever else is installed; newer
# versions of the desktop make it only when their wallet answers on the bus.
add_test(NAME qt_credential_store_test_kwallet_without_bus
    COMMAND $<TARGET_FILE:qt_credential_store_test>)
set_tests_properties(qt_credential_store_test PROPERTIES ENVIRONMENT
    "GTEST_FILTER=-UnreachableCredentialStore.*")
set_tests_properties(qt_credential_store_test_without_bus PROPERTIES ENVIRONMENT
    "GTEST_FILTER=UnreachableCredentialStore.*;DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/quillora-no-bus")
set_tests_properties(qt_credential_store_test_without_glib PROPERTIES ENVIRONMENT
    "GTEST_FILTER=UnreachableCredentialStore.*;QT_NO_GLIB=1")
set_tests_properties(qt_credential_store_test_kwallet_without_bus PROPERTIES ENVIRONMENT
    "GTEST_FILTER=UnreachableCredentialStore.*;DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/quillora-no-bus;XDG_CURRENT_DESKTOP=KDE;KDE_SESSION_VERSION=4")
set_tests_properties(qt_credential_store_test qt_credential_store_test_without_bus
    qt_credential_store_test_without_glib qt_credential_store_test_kwallet_without_bus
    PROPERTIES LABELS "qt;keyring" TIMEOUT 60)
