/* Restores every minimized top-level window, as a click on its taskbar
 * button would (WM_SYSCOMMAND SC_RESTORE). Wine without a window manager
 * has no taskbar, so the end-to-end tests run this in the launcher's prefix.
 * Prints how many windows it restored; exit code 0 if any, 1 if none. */
#include <windows.h>
#include <stdio.h>

static BOOL CALLBACK restore_one(HWND hwnd, LPARAM count)
{
    if (IsIconic(hwnd)) {
        PostMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        ++*(int *)count;
    }
    return TRUE;
}

int main(void)
{
    int count = 0;
    EnumWindows(restore_one, (LPARAM)&count);
    printf("restored %d\n", count);
    return count ? 0 : 1;
}
