// Resource identifiers shared by the resource script and the code.
#pragma once

// Windows finds a resource by its type and number together, so numbers need to differ just within
// one type.
#define IDR_MAINFRAME            128
#define IDD_LAUNCHER_PANEL       129
#define IDD_LAUNCHER_FRAME       130
#define IDR_FRAME_PNG            133
#define IDD_SAMPLE_CONTROLS      135
#define IDD_SAMPLE_EMPTY         136
#define IDR_SAMPLE_PNG           140
#define IDD_GAME_WINDOW          144
#define IDR_STRIP_PNG            146
#define IDB_CLOSE_NORMAL         150
#define IDB_MINIMIZE_NORMAL      151
#define IDB_MINIMIZE_HOVER       154
#define IDB_CLOSE_HOVER          155

// Strings are stored in blocks of sixteen: 101 / 16 + 1 puts this one in block 7, at entry 5.
#define IDS_ABOUTBOX             101

// Control numbers stay clear of IDOK (1) and IDCANCEL (2), which dialogs handle specially.
#define IDC_BTN_CLOSE            1002
#define IDC_BTN_MINIMIZE         1003
#define IDC_SAMPLE_CHECK         1021
#define IDC_SAMPLE_COMBO         1022
#define IDC_SAMPLE_RADIO         1023
#define IDC_SAMPLE_SLIDER        1024
#define IDC_SAMPLE_DATETIME      1025
#define IDC_SAMPLE_MONTHCAL      1026
#define IDC_SAMPLE_SCROLLBAR     1027
#define IDC_LAUNCHER_BROWSER     1028
#define IDC_GAME_BROWSER         1031

// Resource type of the class library's dialog initialisation data.
#define RT_DLGINIT_ID            240
