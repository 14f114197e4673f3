// The launcher panel: the colour-keyed dialog over the frame, with the two
// lit caption buttons and the browser that shows the launcher page.
#pragma once

#include "layered/ForeDialogBase.h"

class CDemoForeDialog : public CForeDialogBase {
    DECLARE_DYNAMIC(CDemoForeDialog)
public:
    explicit CDemoForeDialog(CWnd* pParent);
    ~CDemoForeDialog() override;

    void OnOK() override;

protected:
    HBITMAP m_hbmMinimizeNormal;
    HBITMAP m_hbmCloseNormal;
    HBITMAP m_hbmMinimizeHover;
    HBITMAP m_hbmCloseHover;
    bool m_bMinimizeHover;
    bool m_bCloseHover;
    CButton m_btnMinimize;
    CButton m_btnClose;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnBnClickedBtnMinimize();
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    DECLARE_MESSAGE_MAP()
};
