// The hand-off rule: "client=1" after the first character of an http or
// https address; every other scheme stays in the panel.
#include "launcher/Launcher.h"

#include <gtest/gtest.h>

TEST(HandoffRule, OnlyHttpAndHttpsAddressesWithClient1)
{
    const struct {
        const wchar_t* url;
        bool game;
    } rows[] = {
        {L"http://play.example.com/game/?client=1", true},
        {L"https://play.example.com/game/?server=2&client=1", true},
        {L"HTTP://play.example.com/?client=1", true},
        {L"HttpS://play.example.com/?client=1", true},
        {L"http://play.example.com/?client=10", true},   // a plain substring
        {L"http://play.example.com/#client=1", true},
        {L"http://play.example.com/?Client=1", false},
        {L"http://play.example.com/", false},
        {L"", false},
        {nullptr, false},
        {L"client=1&next=client=1", false},
        {L"data:text/html,<h1>x</h1>?client=1", false},
        {L"about:blank?client=1", false},
        {L"file:///tmp/x.html?client=1", false},
        {L"javascript:location='http://x/?client=1'", false},
        {L"ftp://play.example.com/?client=1", false},
        {L"httpx://play.example.com/?client=1", false},
        {L"htt://play.example.com/?client=1", false},
        {L"blob:http://play.example.com/1?client=1", false},
        {L" http://play.example.com/?client=1", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(IsGameAddress(r.url), r.game) << (r.url ? r.url : L"(null)");
}
