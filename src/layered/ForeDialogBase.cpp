#include "ForeDialogBase.h"

IMPLEMENT_DYNAMIC(CForeDialogBase, CDialog)

BEGIN_MESSAGE_MAP(CForeDialogBase, CDialog)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CForeDialogBase::CForeDialogBase(UINT nIDTemplate, CWnd* pParentWnd, COLORREF clrKey)
    : CDialog(nIDTemplate, pParentWnd), m_clrKey(clrKey)
{
}

CForeDialogBase::~CForeDialogBase()
{
    if (m_hbrKey != nullptr) {
        ::DeleteObject(m_hbrKey);
        m_hbrKey = nullptr;
    }
}

void CForeDialogBase::CreateOverParent()
{
    CDialog::Create(m_lpszTemplateName, m_pParentWnd);
    PlaceOverParent();
}

void CForeDialogBase::PlaceOverParent()
{
    RECT rc = {0, 0, 0, 0};
    if (m_pParentWnd != nullptr)
        m_pParentWnd->GetWindowRect(&rc);
    SetWindowPos(nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_SHOWWINDOW);
}

BOOL CForeDialogBase::OnInitDialog()
{
    CDialog::OnInitDialog();
    ModifyStyle(WS_CAPTION | WS_THICKFRAME | DS_MODALFRAME, WS_POPUP, 0);
    ModifyStyleEx(WS_EX_APPWINDOW | WS_EX_DLGMODALFRAME, WS_EX_LAYERED, 0);
    ::SetLayeredWindowAttributes(m_hWnd, m_clrKey, 0, LWA_COLORKEY);
    return TRUE;
}

void CForeDialogBase::OnOK()
{
    CWnd* pParent = GetParent();
    if (pParent != nullptr)
        pParent->SendMessage(WM_CLOSE, 0, 0);
    CDialog::OnOK();
}

void CForeDialogBase::OnCancel()
{
    CWnd* pParent = GetParent();
    if (pParent != nullptr)
        pParent->SendMessage(WM_CLOSE, 0, 0);
    CDialog::OnCancel();
}

HBRUSH CForeDialogBase::OnCtlColor(HDC hDC, CWnd* pWnd, UINT nCtlColor)
{
    if (nCtlColor == CTLCOLOR_DLG) {
        // One brush for the dialog's whole life, whatever the number of repaints.
        if (m_hbrKey == nullptr)
            m_hbrKey = ::CreateSolidBrush(m_clrKey);
        return m_hbrKey;
    }
    return CDialog::OnCtlColor(hDC, pWnd, nCtlColor);
}
