// The update component's steps on Windows: the feed and the installer over
// WinHTTP, their checks with the system's cryptography (CNG, Authenticode),
// the log, and the question to the player.
#include "update/update_core.h"

#include "res/resource.h"
#include "res/words.h"

#include "update/system_api.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <memory>

namespace vupdate {

namespace {

// InstallerPath appends this name, so the download, the publisher check, the start and the later
// deletion meet at one path without passing it around.
const wchar_t kInstallerName[] = L"update-setup.exe";
const wchar_t kLogName[] = L"update.log";
// A log that grows past this starts anew: a launcher that is up to date
// writes a line at each start.
const LONGLONG kLogLimit = 256 * 1024;

// Converts in two calls: the first measures, the second fills a string of exactly that size. The
// length is passed explicitly, so no terminator is counted: one wide "é" gives n = 2 and a
// two-byte string. A failed measurement gives an empty string.
std::string Utf8(const std::wstring& text)
{
    // The conversion call treats a length of 0 as an error, so empty text is answered here.
    if (text.empty())
        return std::string();
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// The way back from Utf8, with the same two calls; the version text in Ask and the installer's
// address in Prepare pass through it.
std::wstring Wide(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(n > 0 ? n : 0, L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &out[0], n);
    return out;
}

// Eight digits, zero-padded, for error codes in the log: 12002 becomes 0x00002ee2. With the prefix
// and terminator that is 11 characters, within the 16 of the buffer.
std::string Hex(unsigned long value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", value);
    return text;
}

// Owners of the platform's handles, so that every path closes them.
struct InternetHandle {
    // Null until an open succeeds, and the destructor then calls nothing. This matters because the
    // Sys() pointer may itself be null where a library is lacking.
    HINTERNET h = nullptr;
    ~InternetHandle() { if (h) Sys().WinHttpCloseHandle(h); }
};
struct AlgorithmHandle {
    BCRYPT_ALG_HANDLE h = nullptr;
    ~AlgorithmHandle() { if (h) Sys().BCryptCloseAlgorithmProvider(h, 0); }
};
struct KeyHandle {
    BCRYPT_KEY_HANDLE h = nullptr;
    ~KeyHandle() { if (h) Sys().BCryptDestroyKey(h); }
};
struct FileHandle {
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null, so that value stands for
    // "nothing open" here.
    HANDLE h = INVALID_HANDLE_VALUE;
    ~FileHandle() { Close(); }
    void Close()
    {
        if (h != INVALID_HANDLE_VALUE)
            ::CloseHandle(h);
        // Reset after closing, so that the destructor does nothing after an earlier Close.
        h = INVALID_HANDLE_VALUE;
    }
};

// SHA-256 in pieces (BCryptCreateHash: every Windows since Vista has it).
class Sha256 {
public:
    // Calls through Sys() without looking at the pointers, so an object may be made only after
    // Sys().complete has been found true; VerifyFeedSignature and Prepare both check it first. A
    // failure here is kept in m_ok and comes out at Finish.
    Sha256()
    {
        if (BCRYPT_SUCCESS(Sys().BCryptOpenAlgorithmProvider(&m_alg.h, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
            !BCRYPT_SUCCESS(Sys().BCryptCreateHash(m_alg.h, &m_hash, nullptr, 0, nullptr, 0, 0)))
            m_hash = nullptr;
        m_ok = m_hash != nullptr;
    }
    // The hash is destroyed in this body, before the member m_alg closes the provider it was
    // created from; member destructors run after the body.
    ~Sha256()
    {
        if (m_hash)
            Sys().BCryptDestroyHash(m_hash);
    }
    // One failed piece clears m_ok for good: later pieces are skipped and Finish returns false, so
    // callers need not check each Add.
    void Add(const void* data, std::size_t size)
    {
        if (m_ok && size)
            m_ok = BCRYPT_SUCCESS(Sys().BCryptHashData(m_hash, static_cast<PUCHAR>(const_cast<void*>(data)), ULONG(size), 0));
    }
    // Call it once, after the last Add: a CNG hash object made without the reusable flag takes no
    // more data once finished. The digest is meaningful only when this returns true.
    bool Finish(unsigned char (&digest)[32])
    {
        return m_ok && BCRYPT_SUCCESS(Sys().BCryptFinishHash(m_hash, digest, 32, 0));
    }

private:
    AlgorithmHandle m_alg;
    BCRYPT_HASH_HANDLE m_hash = nullptr;
    bool m_ok = false;
};

// WinHTTP's own code, or the socket's as Wine passes it on.
bool IsTimeout(DWORD error)
{
    return error == ERROR_WINHTTP_TIMEOUT || error == WSAETIMEDOUT;
}

// Receives an answer's body piece by piece; false stops the transfer.
struct Sink {
    virtual ~Sink() {}
    // The data lies in Fetch's buffer, which the next piece overwrites, so an implementation must
    // use or copy it before returning. Fetch passes at least one byte.
    virtual bool Take(const char* data, DWORD size) = 0;
};

// GET address; the body goes to sink, at most limit bytes (one more is a
// refusal), within the configured time limits. False with why otherwise.
bool Fetch(const Config& config, const std::wstring& address, std::uint64_t limit, unsigned deadlineMs,
           Sink& sink, std::uint64_t* received, std::string* why)
{
    // Taken before connecting, so the deadline covers the connection and headers as well as the
    // body. The unsigned subtraction in the loop stays right when the tick count wraps to 0 after
    // about 49.7 days: from 0xFFFFFFF0 to 0x10 it gives 32.
    const DWORD start = ::GetTickCount();
    *received = 0;

    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof parts;
    // A length of -1 with a null pointer asks WinHttpCrackUrl to point into address instead of
    // copying. These pieces have no terminator of their own, so the strings below are built from
    // pointer and length, and address must outlive parts.
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = DWORD(-1);
    if (!Sys().WinHttpCrackUrl(address.c_str(), DWORD(address.size()), 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) || !parts.dwHostNameLength) {
        *why = "not an http or https address";
        return false;
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    // Path and extra info (the query and fragment) are joined again because the request takes them
    // as one object name: "/a.exe" and "?v=2#top" become "/a.exe?v=2" once the fragment is cut.
    // Without a '#', find returns npos and the whole text stays.
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    // A fragment is the client's, never sent.
    path = path.substr(0, path.find(L'#'));
    if (path.empty())
        path = L"/";

    // Destroyed in reverse order of declaration, so the request closes before its connection and
    // the connection before its session, on every return below.
    InternetHandle session, connection, request;
    session.h = Sys().WinHttpOpen(L"Vornak-update/1", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session.h) {
        *why = "WinHttpOpen failed (" + Hex(::GetLastError()) + ")";
        return false;
    }
    // The order is resolve, connect, send, receive: the first two take connectMs, the last two
    // receiveMs. Set on the session before the request is made, so that the request inherits them.
    Sys().WinHttpSetTimeouts(session.h, int(config.connectMs), int(config.connectMs), int(config.receiveMs),
                         int(config.receiveMs));
    connection.h = Sys().WinHttpConnect(session.h, host.c_str(), parts.nPort, 0);
    if (connection.h)
        request.h = Sys().WinHttpOpenRequest(connection.h, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                         WINHTTP_DEFAULT_ACCEPT_TYPES,
                                         parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
    // Covers a failed connect too, since the request is then never opened and its handle stays
    // null.
    if (!request.h) {
        *why = "cannot open the request (" + Hex(::GetLastError()) + ")";
        return false;
    }
    // The headers' own limit (90 s by default) is the receive limit too.
    DWORD headersMs = config.receiveMs;
    Sys().WinHttpSetOption(request.h, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headersMs, sizeof headersMs);
    if (!Sys().WinHttpSendRequest(request.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !Sys().WinHttpReceiveResponse(request.h, nullptr)) {
        // Read before anything else is called, as building the message could change the thread's
        // last error.
        const DWORD error = ::GetLastError();
        *why = IsTimeout(error) ? "the server did not answer in time"
                                : "no answer from the server (" + Hex(error) + ")";
        return false;
    }
    // Stays 0 if the query fails, and 0 is refused below like any other status than 200.
    DWORD status = 0, statusSize = sizeof status;
    Sys().WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                          &status, &statusSize, WINHTTP_NO_HEADER_INDEX);
    if (status != 200) {
        *why = "the server answered HTTP " + std::to_string(status);
        return false;
    }
    // An early refusal only, before any of the body is read. When the header is absent or does not
    // fit the buffer the query fails, and the count in the loop below still holds the limit. The
    // size is given in bytes, not characters.
    wchar_t lengthText[32] = L"";
    DWORD lengthSize = sizeof lengthText;
    if (Sys().WinHttpQueryHeaders(request.h, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, lengthText,
                              &lengthSize, WINHTTP_NO_HEADER_INDEX) &&
        _wcstoui64(lengthText, nullptr, 10) > limit) {
        *why = "larger than " + std::to_string(limit) + " bytes (Content-Length " + Utf8(lengthText) + ")";
        return false;
    }

    // Read in pieces, never asking for more than one byte past the limit.
    // The receive time limit covers a silent server; the deadline, checked
    // after each piece, one that trickles.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[65536]);
    if (!buffer) {
        *why = "out of memory";
        return false;
    }
    for (;;) {
        // Looked at between pieces, not during a wait, so a transfer can run past the deadline by
        // the wait in progress, which the receive limit bounds.
        if (::GetTickCount() - start > deadlineMs) {
            *why = "not complete within " + std::to_string(deadlineMs / 1000) + " s";
            return false;
        }
        // Wait for what has come (a read may otherwise wait to fill the
        // whole buffer), then take no more than that.
        DWORD available = 0, got = 0;
        // Zero available on success is the normal end. On failure available is still 0, so the
        // same value reaches the test below and is reported as an error instead.
        if (Sys().WinHttpQueryDataAvailable(request.h, &available) && available == 0)
            break; // the end
        // Always at least 1, since received never passes limit at this point. With limit 100 and
        // 90 received, room is 11: if 50 bytes are waiting, 11 are read, received becomes 101 and
        // the transfer is refused. Without the extra byte, a body too long would look like one
        // that just fits.
        const std::uint64_t room = limit + 1 - *received;
        std::uint64_t want = available < room ? available : room;
        if (want > 65536)
            want = 65536;
        if (!available || !Sys().WinHttpReadData(request.h, buffer.get(), DWORD(want), &got)) {
            const DWORD error = ::GetLastError();
            *why = IsTimeout(error) ? "the server stopped sending" : "the transfer failed (" + Hex(error) + ")";
            return false;
        }
        if (got == 0)
            break;
        *received += got;
        // Tested before the sink sees the piece, so a sink never holds more than limit bytes.
        if (*received > limit) {
            *why = "larger than " + std::to_string(limit) + " bytes";
            return false;
        }
        if (!sink.Take(buffer.get(), got)) {
            *why = "cannot keep what was received";
            return false;
        }
    }
    // Says that the body ended within the limits, not that it has the length expected; Prepare
    // compares received with the feed's size for that.
    return true;
}

// Holds the whole body in memory, which is fitting for the feed because Fetch is given kFeedLimit
// with it.
struct StringSink : Sink {
    std::string text;
    bool Take(const char* data, DWORD size) override
    {
        text.append(data, size);
        return true;
    }
};

// Hashes each piece as it is written, so the digest is ready at the end without reading the file
// again. Fetch delivers the pieces in order, as the hash needs.
struct FileSink : Sink {
    FileHandle file;
    Sha256 hash;
    bool Take(const char* data, DWORD size) override
    {
        hash.Add(data, size);
        DWORD written = 0;
        // A short write, as on a full disk, counts as failure and stops the transfer.
        return ::WriteFile(file.h, data, size, &written, nullptr) && written == size;
    }
};

// Finds the certificate of the file's first embedded signer, without judging whether the signature
// holds; TrustOf does that. On true the caller owns the certificate and must free it with
// CertFreeCertificateContext; on false it is null.
bool SignerCertificate(const std::wstring& file, PCCERT_CONTEXT* certificate)
{
    *certificate = nullptr;
    HCERTSTORE store = nullptr;
    HCRYPTMSG message = nullptr;
    DWORD encoding = 0, contentType = 0, formatType = 0;
    if (!Sys().CryptQueryObject(CERT_QUERY_OBJECT_FILE, file.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                            CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &contentType, &formatType, &store,
                            &message, nullptr))
        return false;
    // The first call asks only for the size. The signer record has a variable length, as the names
    // and numbers it points to follow it in the same block.
    DWORD size = 0;
    if (Sys().CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) && size) {
        std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[size]);
        if (data && Sys().CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, data.get(), &size)) {
            const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(data.get());
            // Issuer and serial number together identify a certificate, and they are the two
            // fields CERT_FIND_SUBJECT_CERT looks at. Both point into data, which must therefore
            // live until the search is done.
            CERT_INFO wanted = {};
            wanted.Issuer = signer->Issuer;
            wanted.SerialNumber = signer->SerialNumber;
            *certificate = Sys().CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                        CERT_FIND_SUBJECT_CERT, &wanted, nullptr);
        }
    }
    Sys().CryptMsgClose(message);
    // Closing with flag 0 leaves a certificate that was found valid: its context keeps what it
    // needs until it is freed.
    Sys().CertCloseStore(store, 0);
    return *certificate != nullptr;
}

// The system's verdict on a file's Authenticode signature and its chain.
LONG TrustOf(const std::wstring& file)
{
    WINTRUST_FILE_INFO info = {};
    info.cbStruct = sizeof info;
    info.pcwszFilePath = file.c_str();
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &info;
    // VERIFY leaves state allocated behind data, so the second call with CLOSE must follow on the
    // same structure, whatever the verdict. The result is taken from the first call.
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // INVALID_HANDLE_VALUE in place of a window tells the system that no user is there to ask;
    // with WTD_UI_NONE the check stays silent.
    const LONG result = Sys().WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    Sys().WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return result;
}

// The pointer is checked by itself, not through Sys().complete, because Prepare logs the very
// refusal that complete is false, and Log comes through here. Empty on failure.
std::wstring LocalAppData()
{
    wchar_t path[MAX_PATH] = L"";
    if (!Sys().SHGetFolderPathW || FAILED(Sys().SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::wstring();
    return path;
}

std::string Describe(const Config& config)
{
    return "update feed " + Utf8(config.feedUrl);
}

} // namespace

// Run calls this before Prepare has looked at Sys().complete, so the three version functions are
// checked one by one here.
bool ThisProgram(Running* running)
{
    wchar_t path[MAX_PATH + 1] = L"";
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
    // A path too long for the buffer is cut and n is then the buffer's size, 261, so anything
    // above 260 is refused instead of used in part.
    if (n == 0 || n > MAX_PATH)
        return false;
    running->program = path;
    if (!Sys().GetFileVersionInfoSizeW || !Sys().GetFileVersionInfoW || !Sys().VerQueryValueW)
        return false;
    DWORD ignored = 0;
    const DWORD size = Sys().GetFileVersionInfoSizeW(path, &ignored);
    if (!size)
        return false;
    std::unique_ptr<unsigned char[]> record(new (std::nothrow) unsigned char[size]);
    // Points into record after the query, so the numbers must be copied out before record is
    // freed.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!record || !Sys().GetFileVersionInfoW(path, 0, size, record.get()) ||
        !Sys().VerQueryValueW(record.get(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || !fixed ||
        fixedSize < sizeof *fixed)
        return false;
    // Each 32-bit half holds two 16-bit numbers, the higher first: 0x00010002 and 0x00030004 give
    // 1, 2, 3, 4. Prepare compares this with the feed's version.
    running->version = {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                        HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
    return true;
}

std::wstring DataFolder(const Config& config)
{
    // The brand's id is one folder name, nothing that climbs out of it.
    if (config.dataFolder.empty() || config.dataFolder.find_first_of(L"\\/:") != std::wstring::npos ||
        config.dataFolder == L"." || config.dataFolder == L"..")
        return std::wstring();
    const std::wstring base = LocalAppData();
    if (base.empty())
        return std::wstring();
    const std::wstring folder = base + L"\\" + config.dataFolder;
    // A folder that is already there is as good as a new one. Only this last level is made; the
    // one above was created, if need be, by CSIDL_FLAG_CREATE.
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return std::wstring();
    return folder;
}

std::wstring InstallerPath(const Config& config)
{
    const std::wstring folder = DataFolder(config);
    // Empty stays empty, so that no path at the drive's root comes of it; callers test for empty
    // before using the result.
    return folder.empty() ? folder : folder + L"\\" + kInstallerName;
}

// Failures are silent, for there is nowhere else to report them. The file is opened and closed for
// each line, so a line is not held back in the process.
void Log(const Config& config, const std::string& line)
{
    const std::wstring folder = DataFolder(config);
    if (folder.empty())
        return;
    const std::wstring path = folder + L"\\" + kLogName;
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes) &&
        ((LONGLONG(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow) > kLogLimit)
        ::DeleteFileW(path.c_str());
    FileHandle file;
    // Append access puts the line at the end without seeking. While it is open others may read but
    // not write, so a second launcher logging at that moment loses its line.
    file.h = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.h == INVALID_HANDLE_VALUE)
        return;
    SYSTEMTIME now;
    ::GetSystemTime(&now);
    // The stamp takes 21 characters and the terminator, within the 32.
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02uT%02u:%02u:%02uZ ", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    std::string text = stamp + line;
    // One line, whatever a server put into the reason.
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    // Added after the replacement above, which would otherwise turn the line's own ending into
    // spaces.
    text += "\r\n";
    DWORD written = 0;
    ::WriteFile(file.h, text.data(), DWORD(text.size()), &written, nullptr);
}

void DeleteLeftover(const Config& config)
{
    const std::wstring path = InstallerPath(config);
    if (!path.empty())
        ::DeleteFileW(path.c_str());
}

bool VerifyFeedSignature(const Config& config, const std::string& text, const Feed& feed)
{
    // Completeness is asked before the Sha256 object, whose constructor calls through the
    // pointers. signedLength comes from the parsed feed and must not reach past the text it is
    // hashed from.
    if (!Sys().complete || feed.signedLength > text.size())
        return false;
    Sha256 sha;
    // Only the first signedLength bytes are covered; text after them has no part in the digest.
    sha.Add(text.data(), feed.signedLength);
    unsigned char digest[32];
    if (!sha.Finish(digest))
        return false;
    AlgorithmHandle ecdsa;
    if (!BCRYPT_SUCCESS(Sys().BCryptOpenAlgorithmProvider(&ecdsa.h, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)))
        return false;
    // One valid pair of key and signature is enough. Several keys allow a feed to be signed with
    // either an old or a new one; a key that cannot be imported is passed over, and with no keys
    // at all the answer is false.
    for (const auto& key : config.keys) {
        // The import wants a header, then X and Y of 32 bytes each: 8 + 64 = 72 bytes in all.
        unsigned char blob[sizeof(BCRYPT_ECCKEY_BLOB) + 64];
        BCRYPT_ECCKEY_BLOB header = {BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
        std::memcpy(blob, &header, sizeof header);
        std::memcpy(blob + sizeof header, key.data(), key.size());
        KeyHandle imported;
        if (!BCRYPT_SUCCESS(Sys().BCryptImportKeyPair(ecdsa.h, nullptr, BCRYPT_ECCPUBLIC_BLOB, &imported.h, blob,
                                                  sizeof blob, 0)))
            continue;
        for (const auto& signature : feed.signatures) {
            // The system function takes a pointer to non-const data, so it gets a copy and the
            // feed stays as it is.
            unsigned char copy[64];
            std::memcpy(copy, signature.data(), sizeof copy);
            if (Sys().BCryptVerifySignature(imported.h, nullptr, digest, sizeof digest, copy, sizeof copy, 0) == 0)
                return true;
        }
    }
    return false;
}

// Compares the signers of two files: the name first, then the key, then the system's verdict on
// the installer. On false, why holds the reason for Prepare's log line.
bool SamePublisher(const std::wstring& program, const std::wstring& installer, std::string* why)
{
    PCCERT_CONTEXT ours = nullptr, theirs = nullptr;
    if (!Sys().complete) {
        *why = "this Windows lacks a system function the update needs";
        return false;
    }
    if (!SignerCertificate(program, &ours))
        return true; // an unsigned launcher has no publisher to hold an installer to
    bool same = false;
    if (!SignerCertificate(installer, &theirs)) {
        *why = "the installer is not signed, the launcher is";
    } else if (!Sys().CertCompareCertificateName(X509_ASN_ENCODING, &ours->pCertInfo->Subject,
                                             &theirs->pCertInfo->Subject)) {
        *why = "the installer's signer is another publisher";
    } else {
        // The same name with the same key is the same publisher; a renewed
        // certificate with a new key must then have a chain the system
        // trusts, else anyone could make one with that name.
        const bool sameKey = Sys().CertComparePublicKeyInfo(X509_ASN_ENCODING, &ours->pCertInfo->SubjectPublicKeyInfo,
                                                        &theirs->pCertInfo->SubjectPublicKeyInfo);
        // Asked even when the key is the same, as only this finds a file changed after signing.
        // The four codes named next refuse in either case. A chain ending in an untrusted root
        // passes with the same key, so a self-signed publisher can update, but is refused with
        // another key.
        const LONG trust = TrustOf(installer);
        if (trust == LONG(TRUST_E_BAD_DIGEST) || trust == LONG(TRUST_E_NOSIGNATURE) ||
            trust == LONG(TRUST_E_EXPLICIT_DISTRUST) || trust == LONG(CERT_E_REVOKED))
            *why = "the installer's signature does not hold (" + Hex(trust) + ")";
        else if (!sameKey && trust != 0)
            *why = "the installer's signer has another key and no trusted chain (" + Hex(trust) + ")";
        else
            same = true;
    }
    // Null when the installer's signer could not be found; ours was found, or the function would
    // have returned above.
    if (theirs)
        Sys().CertFreeCertificateContext(theirs);
    Sys().CertFreeCertificateContext(ours);
    return same;
}

// Checks run from the feed to the file, and each relies on those before it: nothing the feed says
// is acted on until its signature holds, and nothing is downloaded until it is current and newer.
// The offered version is set only on success.
bool Prepare(const Config& config, const Running& running, Version* offered)
{
    const std::string what = Describe(config);
    // Logs and returns false in one step, so each refusal leaves exactly one line and ends the
    // function.
    auto refuse = [&](const std::string& line) {
        Log(config, line);
        return false;
    };

    if (!Sys().complete)
        return refuse(what + " refused: this Windows lacks a system function the update needs");
    StringSink feedText;
    std::uint64_t received = 0;
    std::string why;
    if (!Fetch(config, config.feedUrl, kFeedLimit, config.feedDeadlineMs, feedText, &received, &why))
        return refuse(what + " refused: " + why);
    Feed feed;
    // Parsing has to come before the signature check, because it finds the signatures and the
    // length they cover.
    if (!ParseFeed(feedText.text, &feed, &why))
        return refuse(what + " refused: malformed: " + why);
    if (!VerifyFeedSignature(config, feedText.text, feed))
        return refuse(what + " refused: no signature verifies with a key this launcher carries");
    const std::int64_t now = std::int64_t(std::time(nullptr));
    // Seconds since 1970 on both sides. A feed is refused in the very second it expires: expires
    // 1000 at now 1000 does not pass.
    if (feed.expires <= now)
        return refuse(what + " refused: expired at " + std::to_string(feed.expires) + ", now " +
                      std::to_string(now));
    if (!IsNewer(feed.version, running.version))
        return refuse(what + " refused: version " + VersionText(feed.version) + " is not newer than " +
                      VersionText(running.version));
    // The feed may name the installer relative to its own address; the result is checked
    // afterwards, so the scheme test sees the full address that is fetched.
    const std::string address = ResolveAddress(Utf8(config.feedUrl), feed.installer);
    if (!IsWebAddress(address))
        return refuse(what + " refused: installer address \"" + feed.installer + "\" is not http or https");

    const std::string installerWhat = "installer " + address + " (version " + VersionText(feed.version) + ")";
    const std::wstring path = InstallerPath(config);
    if (path.empty())
        return refuse(installerWhat + " refused: no data folder to download into");
    // Stays false on each failed check below, so the one clean-up after the block serves them all.
    bool kept = false;
    {
        // This scope closes the file before it is used again. It is opened without sharing, so
        // while it is open the signature check could not read it and the deletion would fail.
        FileSink file;
        file.file.h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
        if (file.file.h == INVALID_HANDLE_VALUE)
            return refuse(installerWhat + " refused: cannot write " + Utf8(path) + " (" + Hex(::GetLastError()) + ")");
        unsigned char digest[32];
        // A refusal is logged below, once the file is closed and gone.
        if (!Fetch(config, Wide(address), feed.size, config.downloadDeadlineMs, file, &received, &why)) {
        } else if (received != feed.size)
            why = "size " + std::to_string(received) + " bytes, the feed says " + std::to_string(feed.size);
        else if (!file.hash.Finish(digest))
            why = "cannot compute its SHA-256";
        else if (std::memcmp(digest, feed.sha256.data(), 32) != 0)
            why = "SHA-256 does not match the feed's";
        else
            kept = true;
    }
    // Comes after the hash, so only a file the signed feed vouches for is examined. It needs the
    // file closed, and fills why when it refuses.
    if (kept && !SamePublisher(running.program, path, &why))
        kept = false;
    if (!kept) {
        ::DeleteFileW(path.c_str());
        return refuse(installerWhat + " refused: " + why);
    }
    *offered = feed.version;
    return true;
}

namespace {

// Carries the process id into the enumeration and the window out of it, as the callback has only
// one parameter.
struct FrameSearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindFrameProc(HWND hWnd, LPARAM lParam)
{
    auto* s = reinterpret_cast<FrameSearch*>(lParam);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hWnd, &pid);
    // The panel is layered too, but the frame owns it, so the owner test keeps it from being taken
    // for the frame.
    if (pid == s->pid && ::IsWindowVisible(hWnd) && !::GetWindow(hWnd, GW_OWNER) &&
        (::GetWindowLongW(hWnd, GWL_EXSTYLE) & WS_EX_LAYERED)) {
        s->found = hWnd;
        // Ends the enumeration at the first match; FindFrame ignores the result of EnumWindows,
        // which is then FALSE without an error.
        return FALSE;
    }
    return TRUE;
}

} // namespace

HWND FindFrame()
{
    FrameSearch search = {::GetCurrentProcessId(), nullptr};
    ::EnumWindows(FindFrameProc, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

namespace {

// A picture of this process's top-level windows at one moment; AskWhenShown takes a new one at
// each turn.
struct Windows {
    DWORD pid;
    HWND frame;
    HWND panel = nullptr;     // the layered window the frame owns
    bool otherShown = false;  // a window that is not the launcher's pair
};

BOOL CALLBACK LookAtProc(HWND hWnd, LPARAM lParam)
{
    auto* w = reinterpret_cast<Windows*>(lParam);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hWnd, &pid);
    if (pid != w->pid || hWnd == w->frame)
        return TRUE;
    if (::GetWindow(hWnd, GW_OWNER) == w->frame && (::GetWindowLongW(hWnd, GWL_EXSTYLE) & WS_EX_LAYERED))
        w->panel = hWnd; // shown or not: the launcher shows it just after the frame
    else if (::IsWindowVisible(hWnd))
        w->otherShown = true;
    // Goes on to the end in each case, since panel and other windows can come in either order.
    return TRUE;
}

Windows LookAt(HWND frame)
{
    Windows w = {::GetCurrentProcessId(), frame};
    ::EnumWindows(LookAtProc, reinterpret_cast<LPARAM>(&w));
    return w;
}

// Blocks until the player answers. True only for the "now" button, so closing the dialog another
// way or a failure to show it counts as later.
bool Ask(HWND owner, const Version& offered)
{
    wchar_t text[512];
    std::swprintf(text, 512, WORDS_UPDATE_QUESTION, Wide(VersionText(offered)).c_str());
    // The task dialog names its buttons in the brand's language; where the
    // system has none (before Vista) a message box asks yes or no.
    typedef HRESULT(WINAPI * TaskDialogIndirectFn)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
    // Uses the copy already loaded in the process, if there is one. The function exists in version
    // 6 of the library; with an older one the lookup gives null and the message box asks.
    HMODULE comctl = ::GetModuleHandleW(L"comctl32.dll");
    auto taskDialog = comctl ? reinterpret_cast<TaskDialogIndirectFn>(
                                   reinterpret_cast<void*>(::GetProcAddress(comctl, "TaskDialogIndirect")))
                             : nullptr;
    if (taskDialog) {
        const TASKDIALOG_BUTTON buttons[] = {{IDYES, WORDS_UPDATE_NOW}, {IDNO, WORDS_UPDATE_LATER}};
        TASKDIALOGCONFIG dialog = {};
        dialog.cbSize = sizeof dialog;
        dialog.hwndParent = owner;
        dialog.dwFlags = TDF_POSITION_RELATIVE_TO_WINDOW;
        dialog.pszWindowTitle = WORDS_UPDATE_TITLE;
        dialog.pszMainIcon = TD_INFORMATION_ICON;
        dialog.pszContent = text;
        dialog.cButtons = 2;
        dialog.pButtons = buttons;
        dialog.nDefaultButton = IDYES;
        int pressed = 0;
        // A task dialog that fails to open falls through to the message box, so the question is
        // still put.
        if (SUCCEEDED(taskDialog(&dialog, &pressed, nullptr, nullptr)))
            return pressed == IDYES;
    }
    return ::MessageBoxW(owner, text, WORDS_UPDATE_TITLE, MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) == IDYES;
}

} // namespace

// Runs on the update's thread and looks again every 250 ms, without a time limit: it may wait
// through a whole game until the launcher is shown again.
Answer AskWhenShown(HWND frame, const Version& offered)
{
    for (;;) {
        if (!::IsWindow(frame))
            return Answer::Gone;
        // A panel that exists but is still hidden makes the loop wait; a frame with no panel is
        // asked over alone.
        const Windows w = LookAt(frame);
        if (::IsWindowVisible(frame) && !::IsIconic(frame) && (!w.panel || ::IsWindowVisible(w.panel)) &&
            !w.otherShown) {
            // Nothing on the launcher answers while the question is open, so
            // no game starts under it: both windows are disabled before it
            // shows, and given back as they were.
            HWND owner = w.panel ? w.panel : frame;
            // EnableWindow returns nonzero if the window was disabled before. Only a window that
            // was enabled is enabled again, and a missing panel counts as disabled so that it is
            // left out.
            const BOOL frameWasDisabled = ::EnableWindow(frame, FALSE);
            const BOOL panelWasDisabled = w.panel ? ::EnableWindow(w.panel, FALSE) : TRUE;
            const bool now = Ask(owner, offered);
            if (!panelWasDisabled)
                ::EnableWindow(w.panel, TRUE);
            if (!frameWasDisabled)
                ::EnableWindow(frame, TRUE);
            return now ? Answer::Now : Answer::Later;
        }
        ::Sleep(250);
    }
}

// Run only after Prepare returned true, as this starts whatever lies at InstallerPath without
// checking it again.
bool StartInstaller(const Config& config)
{
    const std::wstring path = InstallerPath(config);
    if (path.empty())
        return false;
    std::wstring command = L"\"" + path + L"\" /S /UPDATE=" + std::to_wstring(::GetCurrentProcessId());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(path.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
        return false;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // Closing the two handles does not end the installer; it runs on after this launcher has gone.
    return true;
}

// Posts instead of sending, so the update's thread does not wait for the window's thread to finish
// closing.
void CloseLauncher(HWND frame)
{
    const Windows w = LookAt(frame);
    // Looked up anew, as the panel may have changed while the question was open. Without a panel
    // or its button, the frame gets a plain WM_CLOSE.
    HWND close = w.panel ? ::GetDlgItem(w.panel, IDC_BTN_CLOSE) : nullptr;
    if (close)
        ::PostMessageW(w.panel, WM_COMMAND, MAKEWPARAM(IDC_BTN_CLOSE, BN_CLICKED), reinterpret_cast<LPARAM>(close));
    else
        ::PostMessageW(frame, WM_CLOSE, 0, 0);
}

} // namespace vupdate
