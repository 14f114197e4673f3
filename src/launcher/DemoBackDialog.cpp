#include "DemoBackDialog.h"

#include "DemoForeDialog.h"

IMPLEMENT_DYNAMIC(CDemoBackDialog, CBackDialogBase)

BEGIN_MESSAGE_MAP(CDemoBackDialog, CBackDialogBase)
END_MESSAGE_MAP()

BOOL CDemoBackDialog::PreTranslateMessage(MSG*)
{
    // No dialog keys for the frame itself: Enter and Escape pressed while it
    // has the focus do not end the launcher.
    return FALSE;
}

void CDemoBackDialog::OnOK()
{
    CDialog::OnOK();
}

CForeDialogBase* CDemoBackDialog::CreateForeDialog()
{
    return new CDemoForeDialog(this);
}
