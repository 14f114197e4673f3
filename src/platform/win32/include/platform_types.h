// The Windows platform: the real Windows, COM and GDI+ headers.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <objidl.h>
#include <oleauto.h>
#include <olectl.h>
#include <exdisp.h>
#include <exdispid.h>
#include <mshtml.h>
#include <mshtmhst.h>
#include <algorithm>
// GDI+'s headers use min and max unqualified.
namespace Gdiplus { using std::min; using std::max; }
#include <gdiplus.h>
