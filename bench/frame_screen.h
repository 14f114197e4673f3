// The platform's message loop for the render benchmark.
#pragma once

// Runs the message loop for `ms` milliseconds, as the launcher's would run
// after an update: the window system does its part of the update meanwhile.
void ScreenPump(int ms);
