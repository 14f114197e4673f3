/* What the end-to-end tests ask of Wine from inside the launcher's prefix:
 *   winhelper restore        restores every minimized top-level window, as
 *                            a click on its taskbar button would
 *                            (WM_SYSCOMMAND SC_RESTORE): Wine without a
 *                            window manager has no taskbar. Prints how many;
 *                            exit code 0 if any, 1 if none.
 *   winhelper closebox TITLE prints the screen point "x y" at the middle of
 *                            the close box of the visible window TITLE, from
 *                            its real frame: the caption lies between the
 *                            window's top edge and its client area, the
 *                            close box is its last button. Exit code 1 if
 *                            there is no such window. */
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

static int close_box(const wchar_t *title)
{
    HWND hwnd = FindWindowW(NULL, title);
    RECT window, client;
    POINT origin = {0, 0};
    if (!hwnd || !IsWindowVisible(hwnd) || !GetWindowRect(hwnd, &window) ||
        !GetClientRect(hwnd, &client) || !ClientToScreen(hwnd, &origin))
        return 1;
    /* The frame is as wide on every side; the caption is what lies above
     * the client area inside it. */
    const int border = window.right - (origin.x + client.right);
    const int top = window.top + border, bottom = origin.y;
    const int button = GetSystemMetrics(SM_CXSIZE);
    if (border < 0 || bottom <= top)
        return 1;
    printf("%ld %d\n", window.right - border - button / 2, (top + bottom) / 2);
    return 0;
}

int wmain(int argc, wchar_t **argv)
{
    if (argc == 3 && !wcscmp(argv[1], L"closebox"))
        return close_box(argv[2]);
    if (argc == 2 && !wcscmp(argv[1], L"restore")) {
        int count = 0;
        EnumWindows(restore_one, (LPARAM)&count);
        printf("restored %d\n", count);
        return count ? 0 : 1;
    }
    fprintf(stderr, "usage: winhelper restore | winhelper closebox TITLE\n");
    return 2;
}
