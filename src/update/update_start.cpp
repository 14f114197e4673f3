// Starts the update component with the program, before main, on a thread of
// its own (as the browser registers itself before main): nothing here waits
// for it or is delayed by it, and the system's code knows nothing of it.
#include "update/update_core.h"

namespace vupdate {

namespace {

DWORD WINAPI Run(void*)
{
    // The feed is asked once the launcher's frame is shown, so that the
    // frame and its page come first.
    HWND frame = nullptr;
    while (!(frame = FindFrame()))
        ::Sleep(200);
    // Copied now: static construction is long over, and the copy outlives
    // the program's static destruction, which may run while this thread does.
    const Config& config = *new Config(BuiltInConfig());

    // An installer from an earlier run (it may still be running for a moment
    // after it started this launcher).
    for (int i = 0; i < 20; ++i) {
        const std::wstring leftover = InstallerPath(config);
        if (leftover.empty() || ::DeleteFileW(leftover.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND)
            break;
        ::Sleep(500);
    }

    Running running;
    if (!ThisProgram(&running)) {
        Log(config, "update feed not asked: this program's version record cannot be read");
        return 0;
    }
    Version offered;
    if (!Prepare(config, running, &offered))
        return 0;
    switch (AskWhenShown(frame, offered)) {
    case Answer::Now:
        if (StartInstaller(config)) {
            Log(config, "version " + VersionText(offered) + ": installing, at the player's word");
            CloseLauncher(frame);
            return 0;
        }
        Log(config, "version " + VersionText(offered) + " refused: its installer cannot be started (" +
                        std::to_string(::GetLastError()) + ")");
        break;
    case Answer::Later:
        Log(config, "version " + VersionText(offered) + ": later, at the player's word");
        break;
    case Answer::Gone:
        break;
    }
    DeleteLeftover(config);
    return 0;
}

struct Starter {
    Starter()
    {
        HANDLE thread = ::CreateThread(nullptr, 0, Run, nullptr, 0, nullptr);
        if (thread) {
            ::SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL);
            ::CloseHandle(thread);
        }
    }
} g_starter;

} // namespace

} // namespace vupdate
