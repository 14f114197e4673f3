// The launcher frame: the alpha-blended frame picture, run as the modal main
// dialog; its panel is a CDemoForeDialog.
#pragma once

#include "layered/BackDialogBase.h"

class CDemoBackDialog : public CBackDialogBase {
    DECLARE_DYNAMIC(CDemoBackDialog)
public:
    CDemoBackDialog() = default;
    ~CDemoBackDialog() override = default;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override;
    CForeDialogBase* CreateForeDialog() override;

protected:
    DECLARE_MESSAGE_MAP()
};
