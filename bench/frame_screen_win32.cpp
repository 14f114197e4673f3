/*
 * Dispatches pending messages in bursts and sleeps until new input or the deadline; the signed
 * difference stays right when GetTickCount wraps to zero.
 */
#include "frame_screen.h"

#include <windows.h>

void ScreenPump(int ms)
{
    const DWORD end = GetTickCount() + DWORD(ms);
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const LONG left = LONG(end - GetTickCount());
        if (left <= 0)
            break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(left), QS_ALLINPUT);
    }
}
