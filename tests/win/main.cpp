// Runs the tests inside one process the way the launcher runs: common
// controls, the control container and GDI+ started first.
#include "afxwin.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&icc);
    AfxEnableControlContainer();
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);

    int result = RUN_ALL_TESTS();

    Gdiplus::GdiplusShutdown(token);
    return result;
}
