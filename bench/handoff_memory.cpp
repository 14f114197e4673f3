// Prints what the launcher's process holds after game hand-offs 1, 10 and
// 50: the real frame, panel and browser control in one process, each game
// window closed through its system menu as soon as it is up (Windows build;
// run under wine64, see bench/README.md). Figures only; nothing passes or
// fails.
#include "handoff_harness.h"

#include <psapi.h>

#include <cstdio>

namespace {

// Committed private memory, region by region (Wine reports no private
// usage through GetProcessMemoryInfo).
SIZE_T PrivateBytes()
{
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION mbi;
    const BYTE* p = nullptr;
    while (::VirtualQuery(p, &mbi, sizeof(mbi)) == sizeof(mbi)) {
        if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE)
            total += mbi.RegionSize;
        const BYTE* next = static_cast<const BYTE*>(mbi.BaseAddress) + mbi.RegionSize;
        if (next <= p)
            break;
        p = next;
    }
    return total;
}

SIZE_T WorkingSetBytes()
{
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof(pmc);
    return ::K32GetProcessMemoryInfo(::GetCurrentProcess(), &pmc, sizeof(pmc)) ? pmc.WorkingSetSize
                                                                               : 0;
}

void Report(const char* when, double msLast)
{
    handoff::Launcher::Pump(300);
    std::printf("%-18s private %8.1f MB   working set %8.1f MB   last hand-off %6.0f ms\n",
                when, PrivateBytes() / 1048576.0, WorkingSetBytes() / 1048576.0, msLast);
    std::fflush(stdout);
}

class CBenchApp : public CWinApp {
public:
    BOOL InitInstance() override
    {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
        ::InitCommonControlsEx(&icc);
        AfxEnableControlContainer();
        ULONG_PTR token = 0;
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&token, &input, nullptr);
        {
            handoff::Launcher launcher;
            handoff::NavigationRecorder recorder;
            if (!launcher.Start() || !recorder.Connect(launcher.m_pBrowser)) {
                std::printf("the launcher did not come up\n");
            } else {
                Report("launcher shown", 0);
                handoff::AutoCloser closer;
                const LPCWSTR url = L"http://127.0.0.1:9/game/?client=1";
                for (int i = 1; i <= 50; ++i) {
                    const DWORD start = ::GetTickCount();
                    if (!launcher.NavigatePanel(url, recorder)) {
                        std::printf("hand-off %d did not complete\n", i);
                        break;
                    }
                    recorder.m_navigations.clear();
                    if (i == 1 || i == 10 || i == 50) {
                        char when[32];
                        std::snprintf(when, sizeof(when), "after hand-off %d", i);
                        Report(when, double(::GetTickCount() - start));
                    }
                }
                recorder.Disconnect();
            }
            launcher.Stop();
        }
        Gdiplus::GdiplusShutdown(token);
        return FALSE;
    }
};

CBenchApp theApp;

}  // namespace
