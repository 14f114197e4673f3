// The upper half of a layered window pair: a dialog whose one key colour is
// see-through, kept on its parent's rectangle. Closing it closes the pair.
#pragma once

#include "afxwin.h"

class CForeDialogBase : public CDialog {
    DECLARE_DYNAMIC(CForeDialogBase)
public:
    CForeDialogBase(UINT nIDTemplate, CWnd* pParentWnd, COLORREF clrKey);
    ~CForeDialogBase() override;

    // Creates the dialog's window, owned by the parent, and places it.
    void CreateOverParent();
    // Puts the dialog over the parent's window rectangle and shows it.
    void PlaceOverParent();

    void OnOK() override;
    void OnCancel() override;

protected:
    COLORREF m_clrKey;
    HBRUSH m_hbrKey = nullptr;

    BOOL OnInitDialog() override;
    afx_msg HBRUSH OnCtlColor(HDC hDC, CWnd* pWnd, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()
};
