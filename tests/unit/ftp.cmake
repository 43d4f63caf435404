# The FTP client: its text rules alone, then the client against a real FTP server and
# against the scripted peer.
quillora_add_test(ftp_text_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ftp_text_test.cpp
    LIBS quillora_net_ftp
    LABELS net)
quillora_add_test(ftp_client_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ftp_client_test.cpp
    LIBS quillora_net_ftp quillora_support_ftp
    LABELS net)
quillora_add_test(ftp_client_scripted_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ftp_client_scripted_test.cpp
    LIBS quillora_net_ftp quillora_support_ftp
    LABELS net)
quillora_add_test(ftp_client_hostile_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ftp_client_hostile_test.cpp
    LIBS quillora_net_ftp quillora_support_ftp
    LABELS net)
