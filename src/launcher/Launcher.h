// The launcher's two windows, reachable from the panel's handlers and from
// the close callback of the game window.
#pragma once

#include <cwchar>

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

// The hand-off rule: an http or https address (the scheme in any letter
// case, as schemes are) with "client=1" after its first character. Other
// schemes (data:, about:, file:, javascript: ...) are never handed off: the
// game window would show what the engine refuses to open at the top level.
inline bool IsGameAddress(const wchar_t* pszUrl)
{
    if (!pszUrl)
        return false;
    const wchar_t* pszColon = std::wcschr(pszUrl, L':');
    const size_t nScheme = pszColon ? size_t(pszColon - pszUrl) : 0;
    if (nScheme != 4 && nScheme != 5)
        return false;
    static const wchar_t kHttps[] = L"https";
    for (size_t i = 0; i < nScheme; ++i) {
        const wchar_t c = pszUrl[i];
        if ((c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c) != kHttps[i])
            return false;
    }
    const wchar_t* pszAt = std::wcsstr(pszUrl, L"client=1");
    return pszAt && pszAt > pszUrl;
}
