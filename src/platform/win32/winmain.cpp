// The program's entry point: the class library's start, then the end of the
// OLE use the control container began.
#include "afxocc.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    int nExitCode = AfxWinMain();
    AfxOleTerm();
    return nExitCode;
}
