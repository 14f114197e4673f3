// The launcher panel: the colour-keyed dialog over the frame, with the two
// lit caption buttons and the browser that shows the launcher page.
#pragma once

#include "browser/Explorer.h"
#include "layered/ForeDialogBase.h"

class CDemoForeDialog : public CForeDialogBase {
    DECLARE_DYNAMIC(CDemoForeDialog)
public:
    explicit CDemoForeDialog(CWnd* pParent);
    ~CDemoForeDialog() override;

    void OnOK() override;

    // The launcher browser's events.
    void BeforeNavigate2LauncherBrowser(LPDISPATCH pDisp, VARIANT* URL, VARIANT* Flags,
                                        VARIANT* TargetFrameName, VARIANT* PostData,
                                        VARIANT* Headers, BOOL* Cancel);
    void DocumentCompleteLauncherBrowser(LPDISPATCH pDisp, VARIANT* URL);

protected:
    CString m_strUrl;
    CExplorer m_browser;
    HBITMAP m_hbmMinimizeNormal;
    HBITMAP m_hbmCloseNormal;
    HBITMAP m_hbmMinimizeHover;
    HBITMAP m_hbmCloseHover;
    bool m_bMinimizeHover;
    bool m_bCloseHover;
    CButton m_btnMinimize;
    CButton m_btnClose;
    // True while a game window runs: the hidden page may navigate to a game
    // address again meanwhile, and that must not open a second one.
    bool m_bGameRunning;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnBnClickedBtnMinimize();
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    DECLARE_MESSAGE_MAP()
    DECLARE_EVENTSINK_MAP()
};
