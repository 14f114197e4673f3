// The window system's part of a frame update, per platform, so that the
// render benchmark times the same work on both: a decoded picture until its
// pixels are on the screen.
#pragma once

// Lets a window just shown appear before anything is timed.
void ScreenShow();
// Returns once what the windows were last given is on the screen.
void ScreenFlush();
