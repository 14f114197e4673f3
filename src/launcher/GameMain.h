// The game window: a captioned dialog whose client area is one browser,
// opened at 1200 x 800 centred and then shown maximized. When its window is
// destroyed it runs the close callback its creator gave it.
#pragma once

#include "browser/Explorer.h"

class GameMain : public CDialogEx {
    DECLARE_DYNAMIC(GameMain)
public:
    GameMain();
    ~GameMain() override;

    // Opens pszUrl: at once once the window is initialised, otherwise as
    // soon as it is. The string is borrowed and must outlive the run.
    void OpenUrl(LPCWSTR pszUrl);

    BOOL DestroyWindow() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    CExplorer m_browser;
    // Run once when the window is destroyed, then cleared.
    void (*m_pfnOnClosed)();
    bool m_bInitDone;
    LPCWSTR m_pszPendingUrl;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};
