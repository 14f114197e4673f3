#include "MirelightApp.h"

#include "launcher/DemoBackDialog.h"
#include "launcher/Launcher.h"

#include <new>

CMirelightApp theApp;
ULONG_PTR g_gdiplusToken = 0;

BEGIN_MESSAGE_MAP(CMirelightApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CMirelightApp::CMirelightApp() : CWinApp(nullptr)
{
    m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART;
}

CMirelightApp::~CMirelightApp() = default;

BOOL CMirelightApp::InitInstance()
{
    INITCOMMONCONTROLSEX icc;
    icc.dwSize = sizeof(icc);
    icc.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&icc);

    CWinApp::InitInstance();

    // Dialogs can host the browser control only after this.
    AfxEnableControlContainer();

    CShellManager* pShellManager = new (std::nothrow) CShellManager;

    SetRegistryKey(L"Local AppWizard-Generated Applications");

    // GDI+ must run before the frame's constructor decodes its picture.
    Gdiplus::GdiplusStartupInput gdiplusStartupInput;
    Gdiplus::GdiplusStartup(&g_gdiplusToken, &gdiplusStartupInput, nullptr);

    {
        CDemoBackDialog dlg;
        m_pMainWnd = &dlg;
        g_pBackDlg = &dlg;
        dlg.DoModal();

        if (pShellManager != nullptr) {
            delete pShellManager;
            pShellManager = nullptr;
        }
        // Leaving the scope deletes the panel object and the picture, the
        // last GDI+ object, before ExitInstance shuts GDI+ down.
    }

    return FALSE;
}

int CMirelightApp::ExitInstance()
{
    Gdiplus::GdiplusShutdown(g_gdiplusToken);
    return CWinApp::ExitInstance();
}
