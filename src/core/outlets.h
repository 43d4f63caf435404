#pragma once

// The controller's fields in declaration order, as one table that generates the
// fields and their accessors, and from which the window wires its outlets.
//
//   OUTLET(kind, field, property, setter)  a control of the window
//   ARRAY(field, setter)                   a list field with accessors that nothing fills
//   STATE(field)                           state of the controller's own, no accessors
//
// Every OUTLET's field name is the objectName of its control in the window definition.

#define QUILLORA_FIELDS(OUTLET, ARRAY, STATE)                                                  \
    OUTLET(Window, window, window, setWindow)                                                  \
    OUTLET(TabView, quillTabView, quillTabView, setQuillTabView)                               \
    STATE(_tableViewContents)                                                                  \
    OUTLET(TextField, fa_loggedInAsTxt, fa_loggedInAsTxt, setFa_loggedInAsTxt)                 \
    OUTLET(TextField, fa_faxBalanceTxt, fa_faxBalanceTxt, setFa_faxBalanceTxt)                 \
    OUTLET(Button, fa_logInBtn, fa_logInBtn, setFa_logInBtn)                                   \
    OUTLET(Button, fa_logOutBtn, fa_logOutBtn, setFa_logOutBtn)                                \
    OUTLET(Button, fa_registerNowBtn, fa_registerNowBtn, setFa_registerNowBtn)                 \
    OUTLET(TextField, fa_loginNameTxt, fa_loginNameTxt, setFa_loginNameTxt)                    \
    OUTLET(TextField, fa_loginPassTxt, fa_loginPassTxt, setFa_loginPassTxt)                    \
    OUTLET(TextField, fa_loginNameTxt2, fa_loginNameTxt2, setFa_loginNameTxt2)                 \
    OUTLET(TextField, fa_loginPassTxt2, fa_loginPassTxt2, setFa_loginPassTxt2)                 \
    OUTLET(TextField, fa_emailTxt2, fa_emailTxt2, setFa_emailTxt2)                             \
    OUTLET(TextField, fa_confirmPassTxt, fa_confirmPassTxt, setFa_confirmPassTxt)              \
    OUTLET(TextField, fa_loginNameTxtBox, fa_loginNameTxtBox, setFa_loginNameTxtBox)           \
    OUTLET(TextField, fa_loginPassTxtBox, fa_loginPassTxtBox, setFa_loginPassTxtBox)           \
    OUTLET(TextField, fa_loginPassTxtConfirmBox, fa_loginPassTxtConfirmBox,                    \
           setFa_loginPassTxtConfirmBox)                                                       \
    OUTLET(TextField, fa_loginNameTxtBox2, fa_loginNameTxtBox2, setFa_loginNameTxtBox2)        \
    OUTLET(TextField, fa_loginPassTxtBox2, fa_loginPassTxtBox2, setFa_loginPassTxtBox2)        \
    OUTLET(TextField, fa_loginPassTxtConfirmBox2, fa_loginPassTxtConfirmBox2,                  \
           setFa_loginPassTxtConfirmBox2)                                                      \
    OUTLET(TextField, fa_useEmailNoteTxt, fa_useEmailNoteTxt, setFa_useEmailNoteTxt)           \
    OUTLET(TextField, fa_useEmailNoteTxt2, fa_useEmailNoteTxt2, setFa_useEmailNoteTxt2)        \
    OUTLET(TextField, fa_confirmPass2Txt, fa_confirmPass2Txt, setFa_confirmPass2Txt)           \
    OUTLET(TextField, fa_loggedInAsLabel, fa_loggedInAsLabel, setFa_loggedInAsLabel)           \
    OUTLET(TextField, fa_faxBalanceLabel, fa_faxBalanceLabel, setFa_faxBalanceLabel)           \
    OUTLET(Button, fa_forgotPassBtn, fa_forgotPassBtn, setFa_forgotPassBtn)                    \
    OUTLET(Box, fa_line1, fa_line1, setFa_line1)                                               \
    OUTLET(Box, fa_line2, fa_line2, setFa_line2)                                               \
    OUTLET(TextField, fa_txtLine1, fa_txtLine1, setFa_txtLine1)                                \
    OUTLET(TextField, fa_txtLine2, fa_txtLine2, setFa_txtLine2)                                \
    OUTLET(TextField, fa_fnameLabel, fa_fnameLabel, setFa_fnameLabel)                          \
    OUTLET(TextField, fa_lnameLabel, fa_lnameLabel, setFa_lnameLabel)                          \
    OUTLET(TextField, fa_fnameTxtBox, fa_fnameTxtBox, setFa_fnameTxtBox)                       \
    OUTLET(TextField, fa_lnameTxtBox, fa_lnameTxtBox, setFa_lnameTxtBox)                       \
    OUTLET(PopUpButton, sf_countryBtn, sf_countryBtn, setSf_countryBtn)                        \
    OUTLET(TextField, sf_fromTxt, sf_fromTxt, setSf_fromTxt)                                   \
    OUTLET(TextField, sf_faxNumberTxt, sf_faxNumberTxt, setSf_faxNumberTxt)                    \
    OUTLET(TextField, sf_attentionTxt, sf_attentionTxt, setSf_attentionTxt)                    \
    OUTLET(TextView, sf_coverTxt, sf_coverTxt, setSf_coverTxt)                                 \
    OUTLET(TextField, sf_emailTxt, sf_emailTxt, setSf_emailTxt)                                \
    OUTLET(TextView, sf_upload1Txt, sf_upload1Txt, setSf_upload1Txt)                           \
    OUTLET(ScrollView, sf_storedDocsScrollView, sf_storedDocsScrollView,                       \
           setSf_storedDocsScrollView)                                                         \
    OUTLET(ScrollView, sf_dragdropScrollView, sf_dragdropScrollView, setSf_dragdropScrollView) \
    OUTLET(Button, sf_faxNowBtn, sf_faxNowBtn, setSf_faxNowBtn)                                \
    OUTLET(Button, sf_removeBtn, sf_removeBtn, setSf_removeBtn)                                \
    OUTLET(TextField, sf_creditTxt, sf_creditTxt, setSf_creditTxt)                             \
    OUTLET(TextField, sf_uniqueFaxID, sf_uniqueFaxID, setSf_uniqueFaxID)                       \
    OUTLET(TabView, faxLogTabView, faxLogTabView, setFaxLogTabView)                            \
    OUTLET(TextView, fl_faxNumber, fl_faxNumber, setFl_faxNumber)                              \
    OUTLET(TextView, fl_faxStatus, fl_faxStatus, setFl_faxStatus)                              \
    OUTLET(TextView, fl_faxReference, fl_faxReference, setFl_faxReference)                     \
    OUTLET(TextView, fl_faxTo, fl_faxTo, setFl_faxTo)                                          \
    OUTLET(TextView, fl_faxFrom, fl_faxFrom, setFl_faxFrom)                                    \
    OUTLET(TextView, fl_faxDate, fl_faxDate, setFl_faxDate)                                    \
    OUTLET(TextView, fl_faxPages, fl_faxPages, setFl_faxPages)                                 \
    OUTLET(TextView, fl_fatAttachments, fl_fatAttachments, setFl_fatAttachments)               \
    OUTLET(TableView, fl_faxLogTableView, tableView, setTableView)                             \
    OUTLET(ScrollView, fl_faxLogScrollView, fl_faxLogScrollView, setFl_faxLogScrollView)       \
    OUTLET(TextField, fl_selectedItemTxt, fl_selectedItemTxt, setFl_selectedItemTxt)           \
    OUTLET(Button, fl_reSendBtn, fl_reSendBtn, setFl_reSendBtn)                                \
    OUTLET(Button, fl_viewBtn, fl_viewBtn, setFl_viewBtn)                                      \
    OUTLET(Button, fl_removeBtn, fl_removeBtn, setFl_removeBtn)                                \
    OUTLET(Button, fl_faxLogRefreshBtn, fl_faxLogRefreshBtn, setFl_faxLogRefreshBtn)           \
    OUTLET(ComboBox, fl_faxLogComboBox, fl_faxLogComboBox, setFl_faxLogComboBox)               \
    OUTLET(TextField, fl_iFaxNum, fl_iFaxNum, setFl_iFaxNum)                                   \
    OUTLET(TextField, fl_iStatus, fl_iStatus, setFl_iStatus)                                   \
    OUTLET(TextField, fl_iTo, fl_iTo, setFl_iTo)                                               \
    OUTLET(TextField, fl_iFrom, fl_iFrom, setFl_iFrom)                                         \
    OUTLET(TextField, fl_iDate, fl_iDate, setFl_iDate)                                         \
    OUTLET(TextField, fl_iPages, fl_iPages, setFl_iPages)                                      \
    OUTLET(ScrollView, sd_storedDocsScrollView, sd_storedDocsScrollView,                       \
           setSd_storedDocsScrollView)                                                         \
    OUTLET(TextField, sd_docSelectedTxt, sd_docSelectedTxt, setSd_docSelectedTxt)              \
    OUTLET(Button, sd_viewBtn, sd_viewBtn, setSd_viewBtn)                                      \
    OUTLET(Button, sd_removeBtn, sd_removeBtn, setSd_removeBtn)                                \
    OUTLET(ScrollView, sd_dragdropScrollView, sd_dragdropScrollView, setSd_dragdropScrollView) \
    OUTLET(TextField, sd_nameDocTxtField, sd_nameDocTxtField, setSd_nameDocTxtField)           \
    OUTLET(Button, sd_saveUploadBtn, sd_saveUploadBtn, setSd_saveUploadBtn)                    \
    OUTLET(WebView, webView, webView, setWebView)                                              \
    OUTLET(Button, fc_closeBtn, fc_closeBtn, setFc_closeBtn)                                   \
    OUTLET(Button, fc_retryBtn, fc_retryBtn, setFc_retryBtn)                                   \
    OUTLET(TextField, fc_loginPromptTxt, fc_loginPromptTxt, setFc_loginPromptTxt)              \
    OUTLET(Button, fc_purchaseNowBtn, fc_purchaseNowBtn, setFc_purchaseNowBtn)                 \
    OUTLET(Button, helpBtn, helpBtn, setHelpBtn)                                               \
    STATE(receivedData)                                                                        \
    OUTLET(ProgressIndicator, busyIndicator, busyIndicator, setBusyIndicator)                  \
    STATE(faxTitle)                                                                            \
    STATE(faxNumber)                                                                           \
    STATE(faxStatus)                                                                           \
    STATE(faxDate)                                                                             \
    ARRAY(myArray, setMyArray)                                                                 \
    ARRAY(nsMutaryDataObj, setNsMutaryDataObj)                                                 \
    ARRAY(log_status, setLog_status)                                                           \
    ARRAY(log_reference, setLog_reference)                                                     \
    ARRAY(log_to, setLog_to)                                                                   \
    ARRAY(log_from, setLog_from)                                                               \
    ARRAY(log_date, setLog_date)                                                               \
    ARRAY(log_pages, setLog_pages)                                                             \
    ARRAY(log_attachments, setLog_attachments)

// The controller's actions: each takes the sending control, which none reads.
#define QUILLORA_ACTIONS(ACTION)     \
    ACTION(faxButtonClicked)         \
    ACTION(faxLogButtonClicked)      \
    ACTION(faxPackage)               \
    ACTION(LoginLogoutButtonClicked) \
    ACTION(tabSwitch)                \
    ACTION(helpBtnClicked)           \
    ACTION(logIn)                    \
    ACTION(logOut)                   \
    ACTION(forgotPass)               \
    ACTION(registerNow)              \
    ACTION(sf_faxNow)                \
    ACTION(selectFileButtonClicked)  \
    ACTION(clearAttach1)             \
    ACTION(sf_changeCountry)         \
    ACTION(sf_storedDocsSelected)    \
    ACTION(sf_remove)                \
    ACTION(fl_faxLogUpdate)          \
    ACTION(clearFaxLog)              \
    ACTION(faxLogSelection)          \
    ACTION(fl_reSend)                \
    ACTION(fl_view)                  \
    ACTION(fl_remove)                \
    ACTION(sd_view)                  \
    ACTION(sd_remove)                \
    ACTION(sd_saveUpload)            \
    ACTION(closePayPal)              \
    ACTION(fc_purchaseNow)           \
    ACTION(closePayWindow)           \
    ACTION(retryPayWindow)           \
    ACTION(gotoPaymentPage)
