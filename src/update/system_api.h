// The system libraries the update needs, loaded from the system folder when
// first used, on the update's own thread: the program's start loads none of
// them (so they delay nothing), and a Windows that lacks one refuses the
// update instead of refusing to start the launcher.
#pragma once

#include <windows.h>

#include <bcrypt.h>
#include <shlobj.h>
#include <softpub.h>
#include <wincrypt.h>
#include <winhttp.h>
#include <wintrust.h>

namespace vupdate {

#define VUPDATE_SYSTEM_FUNCTIONS(X)                                                             \
    X(L"winhttp.dll", WinHttpCrackUrl) X(L"winhttp.dll", WinHttpOpen)                           \
    X(L"winhttp.dll", WinHttpSetTimeouts) X(L"winhttp.dll", WinHttpConnect)                     \
    X(L"winhttp.dll", WinHttpOpenRequest) X(L"winhttp.dll", WinHttpSetOption)                   \
    X(L"winhttp.dll", WinHttpSendRequest) X(L"winhttp.dll", WinHttpReceiveResponse)             \
    X(L"winhttp.dll", WinHttpQueryHeaders) X(L"winhttp.dll", WinHttpQueryDataAvailable)         \
    X(L"winhttp.dll", WinHttpReadData) X(L"winhttp.dll", WinHttpCloseHandle)                    \
    X(L"bcrypt.dll", BCryptOpenAlgorithmProvider) X(L"bcrypt.dll", BCryptCloseAlgorithmProvider) \
    X(L"bcrypt.dll", BCryptCreateHash) X(L"bcrypt.dll", BCryptHashData)                         \
    X(L"bcrypt.dll", BCryptFinishHash) X(L"bcrypt.dll", BCryptDestroyHash)                      \
    X(L"bcrypt.dll", BCryptImportKeyPair) X(L"bcrypt.dll", BCryptDestroyKey)                    \
    X(L"bcrypt.dll", BCryptVerifySignature)                                                     \
    X(L"crypt32.dll", CryptQueryObject) X(L"crypt32.dll", CryptMsgGetParam)                     \
    X(L"crypt32.dll", CryptMsgClose) X(L"crypt32.dll", CertCloseStore)                          \
    X(L"crypt32.dll", CertFindCertificateInStore) X(L"crypt32.dll", CertFreeCertificateContext) \
    X(L"crypt32.dll", CertCompareCertificateName) X(L"crypt32.dll", CertComparePublicKeyInfo)   \
    X(L"wintrust.dll", WinVerifyTrust)                                                          \
    X(L"version.dll", GetFileVersionInfoSizeW) X(L"version.dll", GetFileVersionInfoW)           \
    X(L"version.dll", VerQueryValueW)                                                           \
    X(L"shell32.dll", SHGetFolderPathW)

struct SystemApi {
#define VUPDATE_DECLARE(dll, name) decltype(&::name) name = nullptr;
    VUPDATE_SYSTEM_FUNCTIONS(VUPDATE_DECLARE)
#undef VUPDATE_DECLARE
    bool complete = false; // every function found
};

// Loaded once, never unloaded.
const SystemApi& Sys();

} // namespace vupdate
