// The update component under Wine: its feed, download and checks against the
// table of feeds that update_server.py serves, and its question to the
// player with windows that stand in for the launcher's frame, panel and game
// window.
#include "update/update_core.h"

#include "res/resource.h"
#include "res/words.h"
#include "win_test_util.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vupdate::Config;

std::wstring Env(const wchar_t* name)
{
    wchar_t value[2048];
    const DWORD n = ::GetEnvironmentVariableW(name, value, 2048);
    return n && n < 2048 ? std::wstring(value, n) : std::wstring();
}

std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end()); // the fixtures' text is ASCII
}

std::string Narrow(const std::wstring& s)
{
    std::string out;
    for (wchar_t c : s)
        out += c < 128 ? char(c) : '?';
    return out;
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadAll(const std::wstring& path)
{
    std::ifstream in(Narrow(path).c_str(), std::ios::binary); // ASCII paths only here
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::wstring Fixtures()
{
    return Env(L"VORNAK_UPDATE_FIXTURES");
}

Config TestConfig(const std::string& feed)
{
    Config config;
    config.feedUrl = Env(L"VORNAK_UPDATE_BASE") + Wide(feed) + L".feed";
    std::array<unsigned char, 64> key;
    if (vupdate::ParseHex(Narrow(Env(L"VORNAK_UPDATE_KEY")), key.data(), key.size()))
        config.keys.push_back(key);
    config.dataFolder = L"VornakUpdateTest";
    // Short limits, so that the slow servers' rows take seconds.
    config.connectMs = 3000;
    config.receiveMs = 1500;
    config.feedDeadlineMs = 3000;
    config.downloadDeadlineMs = 3000;
    return config;
}

std::wstring LogPath(const Config& config)
{
    return vupdate::DataFolder(config) + L"\\update.log";
}

struct Case {
    std::string name, program, expect;
    bool accepted;
};

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    for (const std::string& line : Lines(ReadAll(Env(L"VORNAK_UPDATE_CASES")))) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, '\t');)
            fields.push_back(field);
        if (fields.size() == 3)
            fields.push_back(""); // an accepted row expects no log line
        if (fields.size() == 4)
            cases.push_back({fields[0], fields[1], fields[3], fields[2] == "1"});
    }
    return cases;
}

class Update : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Env(L"VORNAK_UPDATE_BASE").empty())
            GTEST_SKIP() << "run by update_server.py, which serves the feeds";
    }
};

// One row per feed: accepted ones leave the installer at its fixed place
// and write no log line; each refusal writes one line saying why, and leaves
// no downloaded file.
TEST_F(Update, FeedTable)
{
    const std::vector<Case> cases = Cases();
    ASSERT_GE(cases.size(), 20u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Config config = TestConfig(c.name);
        const std::wstring installer = vupdate::InstallerPath(config);
        ASSERT_FALSE(installer.empty());
        vupdate::DeleteLeftover(config);
        const std::size_t before = Lines(ReadAll(LogPath(config))).size();

        vupdate::Running running;
        running.version = {1, 0, 0, 1};
        running.program = Fixtures() + L"\\" + Wide(c.program.empty() ? "unsigned.exe" : c.program);
        vupdate::Version offered = {};
        const DWORD start = ::GetTickCount();
        const bool ready = vupdate::Prepare(config, running, &offered);
        const DWORD took = ::GetTickCount() - start;
        const std::vector<std::string> log = Lines(ReadAll(LogPath(config)));

        EXPECT_EQ(ready, c.accepted);
        EXPECT_LT(took, 10000u) << "the time limits hold";
        if (c.accepted) {
            EXPECT_EQ(log.size(), before);
            EXPECT_EQ(vupdate::VersionText(offered), "1.0.0.2");
            EXPECT_TRUE(Exists(installer));
        } else {
            // One line, and the next rows still run when it is missing.
            EXPECT_EQ(log.size(), before + 1);
            const std::string last = log.size() > before ? log.back() : std::string();
            EXPECT_NE(last.find(c.expect), std::string::npos) << last;
            EXPECT_NE(last.find(c.name), std::string::npos) << last;
            EXPECT_NE(last.find(" refused: "), std::string::npos) << last;
            EXPECT_FALSE(Exists(installer)) << "a refused download is deleted";
        }
        vupdate::DeleteLeftover(config);
    }
}

// Windows that stand in for the launcher: a layered frame, the layered
// panel it owns (with the close button), and a plain game window.
struct Launcher {
    HWND frame = nullptr, panel = nullptr, game = nullptr;
    static bool s_closeClicked;

    static LRESULT CALLBACK Proc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg == WM_COMMAND && LOWORD(wParam) == IDC_BTN_CLOSE && HIWORD(wParam) == BN_CLICKED)
            s_closeClicked = true;
        return ::DefWindowProcW(hWnd, msg, wParam, lParam);
    }

    Launcher()
    {
        WNDCLASSW cls = {};
        cls.lpfnWndProc = Proc;
        cls.hInstance = ::GetModuleHandleW(nullptr);
        cls.lpszClassName = L"VornakUpdateTestWindow";
        ::RegisterClassW(&cls);
        frame = ::CreateWindowExW(WS_EX_LAYERED, cls.lpszClassName, L"frame", WS_POPUP, 100, 100, 400, 300,
                                  nullptr, nullptr, cls.hInstance, nullptr);
        ::SetLayeredWindowAttributes(frame, 0, 255, LWA_ALPHA);
        panel = ::CreateWindowExW(WS_EX_LAYERED, cls.lpszClassName, L"panel", WS_POPUP, 110, 110, 380, 280,
                                  frame, nullptr, cls.hInstance, nullptr);
        ::SetLayeredWindowAttributes(panel, 0, 255, LWA_ALPHA);
        ::CreateWindowExW(0, L"BUTTON", L"x", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, panel,
                          reinterpret_cast<HMENU>(IDC_BTN_CLOSE), cls.hInstance, nullptr);
        game = ::CreateWindowExW(0, cls.lpszClassName, L"game", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr,
                                 nullptr, cls.hInstance, nullptr);
    }
    ~Launcher()
    {
        ::DestroyWindow(game);
        ::DestroyWindow(frame);
    }
};
bool Launcher::s_closeClicked = false;

// Pumps until done() or ms have passed.
template <class F>
bool PumpUntil(F done, DWORD ms)
{
    const DWORD start = ::GetTickCount();
    while (!done()) {
        if (::GetTickCount() - start > ms)
            return false;
        PumpFor(20);
    }
    return true;
}

BOOL CALLBACK FindQuestionProc(HWND hWnd, LPARAM lParam)
{
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hWnd, &pid);
    wchar_t title[64] = L"";
    ::GetWindowTextW(hWnd, title, 64);
    if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(hWnd) && std::wstring(title) == WORDS_UPDATE_TITLE)
        *reinterpret_cast<HWND*>(lParam) = hWnd;
    return TRUE;
}

HWND FindQuestion()
{
    HWND found = nullptr;
    ::EnumWindows(FindQuestionProc, reinterpret_cast<LPARAM>(&found));
    return found;
}

struct TextSearch {
    std::wstring part;
    bool found;
};

BOOL CALLBACK ShowsTextProc(HWND hWnd, LPARAM lParam)
{
    auto* s = reinterpret_cast<TextSearch*>(lParam);
    wchar_t text[1024] = L"";
    ::GetWindowTextW(hWnd, text, 1024);
    if (std::wstring(text).find(s->part) != std::wstring::npos)
        s->found = true;
    return TRUE;
}

bool ShowsText(HWND dialog, const std::wstring& part)
{
    TextSearch search = {part, false};
    ::EnumChildWindows(dialog, ShowsTextProc, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

struct Asking {
    HWND frame;
    vupdate::Answer answer;
    HANDLE done;
};

DWORD WINAPI AskThread(void* p)
{
    auto* a = static_cast<Asking*>(p);
    a->answer = vupdate::AskWhenShown(a->frame, {1, 0, 0, 2});
    ::SetEvent(a->done);
    return 0;
}

// The question never comes while the game window is open or the launcher is
// minimized; it comes once the frame is shown again, over a launcher that
// takes no click meanwhile, and answers what the player pressed.
TEST(UpdateQuestion, WaitsForTheLauncherThenAsks)
{
    Launcher launcher;
    EXPECT_EQ(vupdate::FindFrame(), nullptr);
    // The game runs: the launcher is hidden, the game window shown.
    ::ShowWindow(launcher.game, SW_SHOW);
    Asking asking = {launcher.frame, vupdate::Answer::Gone, ::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE thread = ::CreateThread(nullptr, 0, AskThread, &asking, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    PumpFor(1500);
    EXPECT_EQ(FindQuestion(), nullptr) << "asked while the game window is open";

    // The launcher is back but minimized.
    ::ShowWindow(launcher.game, SW_HIDE);
    ::ShowWindow(launcher.frame, SW_SHOWMINNOACTIVE);
    PumpFor(1500);
    EXPECT_EQ(FindQuestion(), nullptr) << "asked while the launcher is minimized";

    ::ShowWindow(launcher.frame, SW_RESTORE);
    ::ShowWindow(launcher.panel, SW_SHOW);
    EXPECT_EQ(vupdate::FindFrame(), launcher.frame);
    HWND question = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (question = FindQuestion()) != nullptr; }, 10000));
    EXPECT_TRUE(ShowsText(question, L"1.0.0.2"));
    EXPECT_FALSE(::IsWindowEnabled(launcher.frame));
    EXPECT_FALSE(::IsWindowEnabled(launcher.panel));
    ::PostMessageW(question, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
    ASSERT_TRUE(PumpUntil([&] { return ::WaitForSingleObject(asking.done, 0) == WAIT_OBJECT_0; }, 10000));
    EXPECT_EQ(asking.answer, vupdate::Answer::Later);
    EXPECT_TRUE(::IsWindowEnabled(launcher.frame));
    EXPECT_TRUE(::IsWindowEnabled(launcher.panel));
    ::WaitForSingleObject(thread, 5000);
    ::CloseHandle(thread);

    // Asked again, the player says now.
    ::ResetEvent(asking.done);
    thread = ::CreateThread(nullptr, 0, AskThread, &asking, 0, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return (question = FindQuestion()) != nullptr; }, 10000));
    ::PostMessageW(question, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
    ASSERT_TRUE(PumpUntil([&] { return ::WaitForSingleObject(asking.done, 0) == WAIT_OBJECT_0; }, 10000));
    EXPECT_EQ(asking.answer, vupdate::Answer::Now);
    ::WaitForSingleObject(thread, 5000);
    ::CloseHandle(thread);
    ::CloseHandle(asking.done);
}

// A frame destroyed while the question waits ends the wait.
TEST(UpdateQuestion, FrameGoneEndsTheWait)
{
    Asking asking = {nullptr, vupdate::Answer::Now, ::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    {
        Launcher launcher;
        asking.frame = launcher.frame;
        HANDLE thread = ::CreateThread(nullptr, 0, AskThread, &asking, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        ::CloseHandle(thread);
        PumpFor(500);
    }
    ASSERT_TRUE(PumpUntil([&] { return ::WaitForSingleObject(asking.done, 0) == WAIT_OBJECT_0; }, 5000));
    EXPECT_EQ(asking.answer, vupdate::Answer::Gone);
    ::CloseHandle(asking.done);
}

// "Now": the downloaded installer starts with /S /UPDATE=<our id>, and the
// launcher is closed through its close button.
TEST_F(Update, NowStartsTheInstallerAndClosesTheLauncher)
{
    const Config config = TestConfig("accepted");
    const std::wstring installer = vupdate::InstallerPath(config);
    ASSERT_TRUE(::CopyFileW((Fixtures() + L"\\unsigned.exe").c_str(), installer.c_str(), FALSE));
    const std::wstring args = installer + L".args";
    ::DeleteFileW(args.c_str());
    ASSERT_TRUE(vupdate::StartInstaller(config));
    ASSERT_TRUE(PumpUntil([&] { return Exists(args) && !ReadAll(args).empty(); }, 20000));
    const std::string line = ReadAll(args);
    const std::wstring recorded(reinterpret_cast<const wchar_t*>(line.data()), line.size() / 2);
    EXPECT_EQ(recorded, L"\"" + installer + L"\" /S /UPDATE=" + std::to_wstring(::GetCurrentProcessId()));

    Launcher launcher;
    ::ShowWindow(launcher.frame, SW_SHOW);
    ::ShowWindow(launcher.panel, SW_SHOW);
    Launcher::s_closeClicked = false;
    vupdate::CloseLauncher(launcher.frame);
    EXPECT_TRUE(PumpUntil([] { return Launcher::s_closeClicked; }, 5000));

    // The next start deletes what is left.
    ::DeleteFileW(args.c_str());
    EXPECT_TRUE(PumpUntil([&] {
        vupdate::DeleteLeftover(config);
        return !Exists(installer);
    }, 10000));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
