# The controller against the stand-in fax service: its web server on loopback and a
# real FTP server for the uploads, or the scripted one where a server must misbehave.
quillora_add_test(controller_e2e_test
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/account_e2e_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/send_fax_e2e_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/fax_log_e2e_test.cpp
    LIBS quillora_core quillora_support_core quillora_support_standin quillora_support_ftp
    LABELS e2e
    TIMEOUT 180)
