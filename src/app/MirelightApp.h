// The application object: starts the platform services, runs the launcher
// frame as the one modal dialog, and tears everything down in order.
#pragma once

#include "afxwin.h"

class CMirelightApp : public CWinApp {
public:
    CMirelightApp();
    ~CMirelightApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CMirelightApp theApp;
extern ULONG_PTR g_gdiplusToken;
