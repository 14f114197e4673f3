// The launcher's own words, in the brand's language (brand.ini's
// "language", through vornak_version.h): Chinese, or English. Everything else
// a player reads comes from the resources (captions) or the operator's page.
// UTF-8; the download warning's text is a printf format.
#pragma once

#include "vornak_version.h"

#if VORNAK_LANGUAGE_EN
// The build compiles one branch or the other, so a name added here needs a twin in the Chinese
// branch, or that build breaks where the name is used.
#define WORDS_LANGUAGE              "en"
// The caption buttons' names for assistive technology.
#define WORDS_MINIMIZE              L"Minimize"
// The two caption names are wide strings and the rest are narrow UTF-8, so one kind cannot be
// passed where the other is expected.
#define WORDS_CLOSE                 L"Close"
// The page shown when the launcher page cannot be shown.
#define WORDS_RETRY_NOW             "Retry now"
// This title and text promise automatic retries, so the pair fits just those failures after which
// the launcher really tries again.
#define WORDS_TRANSIENT_TITLE       "Cannot reach the game server"
#define WORDS_TRANSIENT_TEXT        "The launcher tries again every few seconds and opens the page as soon as the connection is back."
#define WORDS_LASTING_TITLE         "The page cannot be opened"
// The wording points to a button below it, so the page that shows it has to place the retry button
// under the text.
#define WORDS_LASTING_TEXT          "The launcher does not try again by itself. Please check, then press the button below to try again."
#define WORDS_CRASHED_TITLE         "The page stopped unexpectedly"
#define WORDS_CRASHED_TEXT          "The page stopped unexpectedly several times in a row, so it is no longer reloaded by itself. Please press the button below later to try again."
// The brackets around the engine's own message for a failure.
#define WORDS_REASON_OPEN           " ("
// The English opening bracket brings its own space, so callers add none: a time-out with message x
// reads "The connection timed out (x)".
#define WORDS_REASON_CLOSE          ")"
// The reasons carry no full stop, which lets a bracketed engine message follow directly.
#define WORDS_ADDRESS_NOT_RESOLVED  "Server address not found"
#define WORDS_REFUSED_BY_SERVER     "The server refused the connection"
#define WORDS_INTERRUPTED           "The connection was interrupted"
#define WORDS_TIME_OUT              "The connection timed out"
#define WORDS_UNREACHABLE           "The network is unreachable"
#define WORDS_FILE_ABSENT           "File not found"
#define WORDS_UNTRUSTED_CERTIFICATE "The server's certificate is not trusted"
#define WORDS_SECURE_FAILED         "The secure connection failed"
#define WORDS_SCHEME_NOT_SUPPORTED  "Unsupported kind of address"
#define WORDS_LOADING_FAILED        "The page failed to load"
#define WORDS_TOO_MUCH_MEMORY       "The page used too much memory"
#define WORDS_PROCESS_QUIT          "The page's process quit unexpectedly"
// Saving a download.
#define WORDS_SAVE_FILE             "Save File"
// The underscore marks the next letter as the keyboard mnemonic, as GTK labels do.
#define WORDS_SAVE                  "_Save"
#define WORDS_CANCEL                "_Cancel"
#define WORDS_NOT_SAVED_AS_CHOSEN   "The downloaded file could not be saved under the chosen name"
// The three %s are the chosen name, the reason and the path actually used, in that order. A
// literal percent sign added here would have to be written %%.
#define WORDS_KEPT_AT               "“%s” cannot be used (%s). The complete file was saved as “%s”."
#else
#define WORDS_LANGUAGE              "zh-CN"
#define WORDS_MINIMIZE              L"最小化"
#define WORDS_CLOSE                 L"关闭"
#define WORDS_RETRY_NOW             "立即重试"
#define WORDS_TRANSIENT_TITLE       "无法连接游戏服务器"
#define WORDS_TRANSIENT_TEXT        "启动器每隔几秒会自动重试，连接恢复后页面将自动打开。"
#define WORDS_LASTING_TITLE         "页面无法打开"
#define WORDS_LASTING_TEXT          "启动器不会自动重试。请检查后点击下方按钮重试。"
#define WORDS_CRASHED_TITLE         "页面意外停止"
#define WORDS_CRASHED_TEXT          "页面接连意外停止，已暂停自动重新载入。请稍后点击下方按钮重试。"
// Full-width brackets already include their spacing, hence no leading space as in the English
// pair.
#define WORDS_REASON_OPEN           "（"
#define WORDS_REASON_CLOSE          "）"
#define WORDS_ADDRESS_NOT_RESOLVED  "找不到服务器地址"
#define WORDS_REFUSED_BY_SERVER     "服务器拒绝连接"
#define WORDS_INTERRUPTED           "连接被中断"
#define WORDS_TIME_OUT              "连接超时"
#define WORDS_UNREACHABLE           "网络不可用"
#define WORDS_FILE_ABSENT           "找不到文件"
#define WORDS_UNTRUSTED_CERTIFICATE "服务器证书不受信任"
#define WORDS_SECURE_FAILED         "安全连接失败"
#define WORDS_SCHEME_NOT_SUPPORTED  "不支持的地址类型"
#define WORDS_LOADING_FAILED        "页面加载失败"
#define WORDS_TOO_MUCH_MEMORY       "页面占用内存过多"
#define WORDS_PROCESS_QUIT          "页面进程意外退出"
#define WORDS_SAVE_FILE             "保存文件"
// A Chinese character cannot serve as a mnemonic key, so a Latin letter is appended in brackets.
#define WORDS_SAVE                  "保存(_S)"
#define WORDS_CANCEL                "取消(_C)"
#define WORDS_NOT_SAVED_AS_CHOSEN   "下载的文件无法以所选的名字保存"
// The arguments must come in the same order as in the English format, since one call serves both.
#define WORDS_KEPT_AT               "“%s”无法使用（%s）。完整的文件保存在“%s”。"
#endif
