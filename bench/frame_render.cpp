// Prints how long the frame takes to decode and render its picture, against
// decoding the same PNG alone. Figures only; nothing passes or fails on time.
#include "afxwin.h"
#include "layered/BackDialogBase.h"
#include "res/resource.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

class CBenchFrame : public CBackDialogBase {
public:
    CForeDialogBase* CreateForeDialog() override { return nullptr; }
    UINT Width() { return m_pImage ? m_pImage->GetWidth() : 0; }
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

            double t0 = Now();
            UINT w = 0;
            for (int i = 0; i < runs; ++i)
                w += DecodeOnly();
            double decode = (Now() - t0) / runs;

            t0 = Now();
            for (int i = 0; i < runs; ++i) {
                CBenchFrame frame;   // decodes
                w += frame.Width();
                shown.UpdateLayeredImage();   // renders a section and updates the window
            }
            double both = (Now() - t0) / runs;

            printf("frame picture: decode %.2f ms; decode + render %.2f ms; ratio %.2f (%u)\n",
                   decode, both, decode > 0 ? both / decode : 0.0, w / (2 * runs));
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
