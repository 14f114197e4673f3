#include "frame_screen.h"

#include <windows.h>

void ScreenShow()
{
    for (int i = 0; i < 200; ++i) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(1);
    }
}

// UpdateLayeredWindow hands the pixels to the window system inside the call
// (under Wine it writes them to the X server there); only GDI's batch is left.
void ScreenFlush() { GdiFlush(); }
