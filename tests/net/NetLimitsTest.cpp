// The network's time limits: a limit read from the environment (strictly, or
// the default with a reason), the defaults, and the setters tests use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/net/NetLimits.h"

namespace NetLimits = Orvel::NetLimits;

namespace {

TEST(NetLimits, ALimitIsAWholeNumberOfMillisecondsWithinTheRange) {
    const struct {
        const char* text;
        uint32_t ms;
        bool refused;  // with a reason
    } cases[] = {
        {"1000", 1000, false},
        {"100", 100, false},
        {"600000", 600000, false},
        {"0042000", 42000, false},
        {nullptr, 7777, false},  // not set
        {"", 7777, false},       // set to nothing: not set
        {"soon", 7777, true},
        {"10s", 7777, true},
        {"1e4", 7777, true},
        {"0x3e8", 7777, true},
        {" 1000", 7777, true},
        {"1000 ", 7777, true},
        {"+1000", 7777, true},
        {"-1000", 7777, true},
        {"10.5", 7777, true},
        {"0", 7777, true},
        {"99", 7777, true},
        {"600001", 7777, true},
        {"99999999999999999999999", 7777, true},
        {"12\n34", 7777, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        Orvel::StringDynA error("left over");
        EXPECT_EQ(NetLimits::ParseLimitMs("DETONAUT_NET_SILENCE_MS", c.text, 7777, error), c.ms);
        EXPECT_EQ(!error.IsEmpty(), c.refused) << error.CStr();
        if (c.refused) {
            const std::string why = error.CStr();
            EXPECT_EQ(why.rfind("DETONAUT_NET_SILENCE_MS=", 0), 0u) << why;
            EXPECT_NE(why.find("7777 is used"), std::string::npos) << why;
            EXPECT_EQ(why.find('\n'), std::string::npos) << why;
        }
    }
}

// What this program's environment says, or the default when it says nothing
// usable; the setters override it for the process and 0 gives it back.
TEST(NetLimits, DefaultsUnlessSet) {
    Orvel::StringDynA error;
    const char* silenceText = std::getenv(NetLimits::kSilenceVariable);
    const char* webText = std::getenv(NetLimits::kWebVariable);
    const uint32_t silence = NetLimits::ParseLimitMs(NetLimits::kSilenceVariable, silenceText, 10000, error);
    const uint32_t web = NetLimits::ParseLimitMs(NetLimits::kWebVariable, webText, 4000, error);
    if (!silenceText) {
        EXPECT_EQ(NetLimits::SilentPeerLimitMs(), 10000u);
    }
    if (!webText) {
        EXPECT_EQ(NetLimits::WebTimeoutMs(), 4000u);
    }
    EXPECT_EQ(NetLimits::SilentPeerLimitMs(), silence);
    EXPECT_EQ(NetLimits::AnswerLimitMs(), silence / 2);
    EXPECT_EQ(NetLimits::WebTimeoutMs(), web);

    const struct {
        bool (*set)(uint32_t);
        uint32_t (*get)();
        uint32_t unset;
    } limits[] = {{NetLimits::SetSilentPeerLimitMs, NetLimits::SilentPeerLimitMs, silence},
                  {NetLimits::SetWebTimeoutMs, NetLimits::WebTimeoutMs, web}};
    for (const auto& l : limits) {
        EXPECT_TRUE(l.set(1000));
        EXPECT_EQ(l.get(), 1000u);
        // Out of the range: refused, the value stays.
        EXPECT_FALSE(l.set(99));
        EXPECT_FALSE(l.set(600001));
        EXPECT_EQ(l.get(), 1000u);
        EXPECT_TRUE(l.set(0));
        EXPECT_EQ(l.get(), l.unset);
    }
    EXPECT_TRUE(NetLimits::SetSilentPeerLimitMs(1000));
    EXPECT_EQ(NetLimits::AnswerLimitMs(), 500u);
    EXPECT_TRUE(NetLimits::SetSilentPeerLimitMs(0));
}

}  // namespace
