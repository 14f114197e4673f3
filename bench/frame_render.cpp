// Prints how long the frame takes to decode its picture, and how long its
// update call takes to render the decoded picture and hand it to the window.
// Before each update it prints a line "update N", and then runs the message
// loop for a while: bench/frame_bench.py times from that line to the pixels
// reaching the X server, the same work on both platforms. Figures only;
// nothing passes or fails on time.
#include "afxwin.h"
#include "frame_screen.h"
#include "layered/BackDialogBase.h"
#include "res/resource.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

class CBenchFrame : public CBackDialogBase {
public:
    CForeDialogBase* CreateForeDialog() override { return nullptr; }
};

double Now()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Decodes the picture through the same resource, block and stream steps as
// the frame, without a window.
UINT DecodeOnly()
{
    HINSTANCE hInst = AfxGetResourceHandle();
    HRSRC hRes = FindResourceW(hInst, MAKEINTRESOURCEW(IDR_FRAME_PNG), L"PNG");
    DWORD size = SizeofResource(hInst, hRes);
    const void* pBytes = LockResource(LoadResource(hInst, hRes));
    HGLOBAL hBlock = GlobalAlloc(GMEM_FIXED, size);
    memcpy(GlobalLock(hBlock), pBytes, size);
    GlobalUnlock(hBlock);
    IStream* pStream = nullptr;
    CreateStreamOnHGlobal(hBlock, FALSE, &pStream);
    UINT w = 0;
    {
        Gdiplus::Image image(pStream, FALSE);
        w = image.GetWidth();
    }
    pStream->Release();
    GlobalFree(hBlock);
    return w;
}

class CBenchApp : public CWinApp {
public:
    BOOL InitInstance() override
    {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
        {
            const int runs = 20;
            CBenchFrame shown;
            shown.Create(IDD_LAUNCHER_FRAME, nullptr);   // renders once in OnInitDialog
            shown.ShowWindow(SW_SHOW);
            ScreenPump(500);

            double t0 = Now();
            UINT w = 0;
            for (int i = 0; i < runs; ++i)
                w += DecodeOnly();
            double decode = (Now() - t0) / runs;

            // Each update renders a section from the decoded picture and gives
            // it to the window; the message loop then lets the window system
            // put it on the screen, as in the launcher.
            double update = 0;
            for (int i = 0; i < runs; ++i) {
                printf("update %d\n", i);
                fflush(stdout);
                t0 = Now();
                shown.UpdateLayeredImage();
                update += Now() - t0;
                ScreenPump(250);
            }
            update /= runs;

            printf("frame picture (%u px wide): decode %.2f ms; update call %.2f ms\n",
                   w / runs, decode, update);
            fflush(stdout);
            shown.DestroyWindow();
        }
        Gdiplus::GdiplusShutdown(m_token);
        return FALSE;
    }

private:
    ULONG_PTR m_token = 0;
};

CBenchApp theBenchApp;

}  // namespace
