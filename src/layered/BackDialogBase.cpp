#include "BackDialogBase.h"

#include "ForeDialogBase.h"
#include "res/resource.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CBackDialogBase, CDialog)

BEGIN_MESSAGE_MAP(CBackDialogBase, CDialog)
    ON_WM_ERASEBKGND()
    ON_WM_MOVE()
    ON_WM_SIZE()
    ON_WM_CREATE()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CBackDialogBase::CBackDialogBase()
    : CDialog(IDD_LAUNCHER_FRAME, nullptr), m_pImage(nullptr), m_pForeDlg(nullptr),
      m_hImageData(nullptr)
{
    HINSTANCE hInst = AfxGetResourceHandle();
    HRSRC hRes = FindResourceW(hInst, MAKEINTRESOURCEW(IDR_FRAME_PNG), L"PNG");
    DWORD size = hRes ? SizeofResource(hInst, hRes) : 0;
    const void* pBytes = hRes ? LockResource(LoadResource(hInst, hRes)) : nullptr;

    // The image reads the picture through a stream over a block of our own,
    // which must outlive it (freed in the destructor).
    m_hImageData = GlobalAlloc(GMEM_FIXED, size);
    void* pBlock = m_hImageData ? GlobalLock(m_hImageData) : nullptr;
    if (pBlock && pBytes)
        memcpy(pBlock, pBytes, size);

    IStream* pStream = nullptr;
    if (m_hImageData)
        CreateStreamOnHGlobal(m_hImageData, FALSE, &pStream);

    // Without a stream the image is created all the same; it then reports a
    // size of 0 and nothing is shown.
    m_pImage = new Gdiplus::Image(pStream, FALSE);

    if (pBlock)
        GlobalUnlock(m_hImageData);
    if (pStream)
        pStream->Release();
}

CBackDialogBase::~CBackDialogBase()
{
    if (m_pForeDlg != nullptr) {
        delete m_pForeDlg;
        m_pForeDlg = nullptr;
    }
    if (m_pImage != nullptr) {
        delete m_pImage;
        m_pImage = nullptr;
    }
    if (m_hImageData != nullptr) {
        GlobalFree(m_hImageData);
        m_hImageData = nullptr;
    }
}

int CBackDialogBase::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CDialog::OnCreate(lpCreateStruct) == -1)
        return -1;
    m_pForeDlg = CreateForeDialog();
    if (m_pForeDlg != nullptr)
        m_pForeDlg->CreateOverParent();
    return 0;
}

BOOL CBackDialogBase::OnInitDialog()
{
    CDialog::OnInitDialog();
    ModifyStyle(WS_CHILD | WS_CAPTION, WS_POPUP, 0);
    ModifyStyleEx(0, WS_EX_LAYERED, 0);
    // Centred at the template's size; the picture then sets the size and
    // keeps the top-left corner.
    CenterWindow();
    UpdateLayeredImage();
    return TRUE;
}

void CBackDialogBase::UpdateLayeredImage()
{
    // Without a picture there is nothing to draw and no size to take.
    if (m_pImage == nullptr)
        return;
    const UINT w = m_pImage->GetWidth();
    const UINT h = m_pImage->GetHeight();
    if (w == 0 || h == 0)
        return;

    HDC hdcScreen = ::GetDC(m_hWnd);
    HDC hdcMem = ::CreateCompatibleDC(hdcScreen);

    BITMAPINFO bmi;
    memset(&bmi, 0, sizeof(bmi));
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = LONG(w);
    bmi.bmiHeader.biHeight = LONG(h);   // positive: rows run bottom-up
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    bmi.bmiHeader.biSizeImage = h * ((w * 32 + 31) / 32) * 4;

    void* pBits = nullptr;
    HBITMAP hbmSection = ::CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0);
    if (hbmSection == nullptr || pBits == nullptr) {
        if (hbmSection)
            ::DeleteObject(hbmSection);
        ::DeleteDC(hdcMem);
        ::ReleaseDC(m_hWnd, hdcScreen);
        return;
    }
    // Every pixel starts fully transparent black.
    memset(pBits, 0, size_t(4) * w * h);

    HGDIOBJ hbmOld = ::SelectObject(hdcMem, hbmSection);
    {
        Gdiplus::Graphics graphics(hdcMem);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeNone);
        graphics.DrawImage(m_pImage, 0, 0, INT(w), INT(h));

        RECT rcWindow = {0, 0, 0, 0};
        GetWindowRect(&rcWindow);
        POINT ptDst = {rcWindow.left, rcWindow.top};
        POINT ptSrc = {0, 0};
        SIZE size = {LONG(w), LONG(h)};
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        ::UpdateLayeredWindow(m_hWnd, hdcScreen, &ptDst, &size, hdcMem, &ptSrc, 0, &blend,
                              ULW_ALPHA);
    }
    ::SelectObject(hdcMem, hbmOld);
    ::DeleteObject(hbmSection);
    ::DeleteDC(hdcMem);
    ::ReleaseDC(m_hWnd, hdcScreen);
}

BOOL CBackDialogBase::OnEraseBkgnd(HDC)
{
    // The window's content comes from the layered update alone.
    return TRUE;
}

void CBackDialogBase::OnMove(int, int)
{
    Default();
    if (m_pForeDlg != nullptr)
        m_pForeDlg->PlaceOverParent();
}

void CBackDialogBase::OnSize(UINT, int, int)
{
    Default();
    if (m_pForeDlg != nullptr)
        m_pForeDlg->PlaceOverParent();
}

void CBackDialogBase::OnLButtonDown(UINT, CPoint)
{
    // The platform's move loop runs inside this send; every step reaches
    // OnMove, so the foreground dialog follows.
    SendMessage(WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
    Default();
}
