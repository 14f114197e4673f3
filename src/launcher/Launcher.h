// The launcher's two windows, reachable from the panel's handlers and from
// the close callback of the game window.
#pragma once

class CBackDialogBase;
class CDemoForeDialog;

// The launcher frame; set before its modal run, never cleared.
extern CBackDialogBase* g_pBackDlg;
// The launcher panel; set by its initialisation, cleared when its window goes.
extern CDemoForeDialog* g_pForeDlg;

// Shows the frame, then the panel.
void RestoreLauncher();

// Updates a caption button's hover flag from whether the pointer is over the
// button; returns true when the button's image must change.
inline bool TakeHoverState(bool& bHover, bool bOver)
{
    if (bHover == bOver)
        return false;
    bHover = bOver;
    return true;
}
