// The update component's steps on Windows, each usable on its own (the
// launcher runs them in order on a thread of their own; the tests one by one).
#pragma once

#include "update/feed.h"
#include "update/update.h"

#include <windows.h>

#include <string>

namespace vupdate {

// What the running program is: its version record and the file whose
// Authenticode signer an installer must share.
struct Running {
    Version version = {};
    std::wstring program;
};
bool ThisProgram(Running* running);

// %LOCALAPPDATA%\<dataFolder>, made if missing; empty when it cannot be.
std::wstring DataFolder(const Config& config);
// Where the installer is downloaded: a fixed name, never the feed's.
std::wstring InstallerPath(const Config& config);

// Appends "<UTC time> <line>" to update.log in the data folder.
void Log(const Config& config, const std::string& line);

// Deletes an installer left behind by an earlier run.
void DeleteLeftover(const Config& config);

// Reads and verifies the feed, then downloads and checks the installer it
// names. True when a newer version's installer is ready at InstallerPath;
// otherwise the refusal is logged and no downloaded file is left.
bool Prepare(const Config& config, const Running& running, Version* offered);

// The signature check of a feed's text, alone.
bool VerifyFeedSignature(const Config& config, const std::string& text, const Feed& feed);

// True when the installer may be run by this program: signed by the same
// publisher, or this program carries no signature to compare with.
bool SamePublisher(const std::wstring& program, const std::wstring& installer, std::string* why);

// The launcher's frame: a visible, unowned, layered top-level window of this
// process (the game window and dialogs are not layered). Null when none.
HWND FindFrame();

enum class Answer { Now, Later, Gone };
// Waits until frame and its panel are shown and not minimized, with no other
// top-level window of this process shown (the game window), then asks the
// player over a launcher that takes no click meanwhile. Gone: the frame was destroyed first.
Answer AskWhenShown(HWND frame, const Version& offered);

// Starts the installer with /S /UPDATE=<this process's id>.
bool StartInstaller(const Config& config);
// Ends the launcher as its close button does.
void CloseLauncher(HWND frame);

} // namespace vupdate
