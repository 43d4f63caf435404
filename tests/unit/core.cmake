# The platform-free rules of the core: text, protocol, fax log, dates, settings and
# the stored login.
quillora_add_test(core_rules_test
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/protocol_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/fax_log_rules_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/fax_date_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/installation_settings_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/stored_login_test.cpp
    LIBS quillora_core quillora_support_core
    LABELS core)
