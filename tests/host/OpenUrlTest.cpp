// Which addresses a click may hand to the desktop's opener.
#include <gtest/gtest.h>

#include <string>

#include "platform/OpenUrl.h"

TEST(OpenUrl, OnlyPlainWebAddressesAreOpened) {
    const struct {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://example.org/detonaut", true},
        {"http://example.org/a?b=c&d=e#top", true},
        {"https://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"HTTPS://EXAMPLE.ORG", false},           // written as the program writes its own
        {"https://example.org/a b", false},       // a blank
        {"https://example.org/\"x", false},       // a quote
        {"https://example.org/\x01", false},      // a control character
        {"https://example.org/\xc3\xa4", false},  // not ASCII
        {"--help", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::IsOpenableUrl(c.url), c.ok) << (c.url ? c.url : "(null)");
    const std::string longest = "https://example.org/" + std::string(2048 - 20, 'a');
    EXPECT_TRUE(platform::IsOpenableUrl(longest.c_str()));
    EXPECT_FALSE(platform::IsOpenableUrl((longest + "a").c_str()));
    // A refused address is never started.
    EXPECT_FALSE(platform::OpenUrl("file:///etc/passwd"));
}
