// The lower half of a layered window pair: a captionless window whose whole
// content is one picture with per-pixel alpha. It creates, owns and carries
// the foreground dialog that a concrete class supplies.
#pragma once

#include "afxwin.h"

class CForeDialogBase;

class CBackDialogBase : public CDialog {
    DECLARE_DYNAMIC(CBackDialogBase)
public:
    CBackDialogBase();
    ~CBackDialogBase() override;

    // Returns a new foreground dialog constructed with this window as its
    // parent, or null for none; this window owns it.
    virtual CForeDialogBase* CreateForeDialog() = 0;

    // Renders the picture into the window and gives the window its size.
    void UpdateLayeredImage();

protected:
    Gdiplus::Image* m_pImage;
    CForeDialogBase* m_pForeDlg;
    // The picture's bytes; the image reads them for as long as it exists.
    HGLOBAL m_hImageData;

    BOOL OnInitDialog() override;

    afx_msg BOOL OnEraseBkgnd(HDC hDC);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()
};
