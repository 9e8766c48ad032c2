// The protected-text envelope: exact format, round trips with and without
// compression, plain texts left alone, and damage detected without reading
// past the end of anything.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/ProtectedText.h"
#include "engine/core/RandomGenerator.h"

using Orvel::Protect;
using Orvel::StringDynA;
using Orvel::Unprotect;

namespace {

StringDynA Bytes(const std::string& s) {
    StringDynA t;
    t.Set(s.data(), static_cast<int>(s.size()));
    return t;
}

std::string Str(const StringDynA& t) { return std::string(t.CStr(), t.Length()); }

std::string RandomBytes(uint32_t n, uint32_t seed) {
    Orvel::RandomGenerator g;
    g.Seed(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(g.Next() & 0xFF);
    return s;
}

std::string Samples(int i) {
    switch (i) {
        case 0: return "";
        case 1: return "A";
        case 2: return "12345678";
        case 3: return "<settings><sound value=\"0.5\"/></settings>";
        case 4: return std::string("\0\xff\xff\0\xfd\xfe", 6);
        case 5: {
            std::string s;
            for (int k = 0; k < 200; ++k) s += "<item value=\"" + std::to_string(k % 7) + "\"/>\n";
            return s;
        }
        case 6: return RandomBytes(5000, 7);
        default: return std::string(3000, '\0');
    }
}

TEST(XmlProtectedText, KnownEnvelope) {
    // Fixed by the file format: a change here makes every protected file
    // written before unreadable.
    StringDynA t("AB");
    Protect(t, false);
    EXPECT_EQ(Str(t), std::string(" \x06"
                                  "0000004COVTXT1++"));
    StringDynA u("<settings/>");
    Protect(u, false);
    EXPECT_EQ(Str(u), "8a|=6<?47;z00002281OVTXT1++");
}

TEST(XmlProtectedText, RoundTripsWithAndWithoutCompression) {
    for (int i = 0; i < 8; ++i) {
        for (bool compress : {false, true}) {
            const std::string original = Samples(i);
            StringDynA t = Bytes(original);
            Protect(t, compress);
            const std::string envelope = Str(t);
            ASSERT_GE(envelope.size(), 16u);
            EXPECT_EQ(envelope.substr(envelope.size() - 8), compress ? "OVTXT1+-" : "OVTXT1++") << i;
            const std::string digits = envelope.substr(envelope.size() - 16, 8);
            EXPECT_EQ(digits.find_first_not_of("0123456789ABCDEF"), std::string::npos) << digits;
            // The escapes keep the envelope free of NUL bytes, so it survives as a C text.
            EXPECT_EQ(envelope.find('\0'), std::string::npos) << i;
            EXPECT_TRUE(Unprotect(t)) << i << " " << compress;
            EXPECT_EQ(Str(t), original) << i << " " << compress;
        }
    }
}

TEST(XmlProtectedText, CompressionShrinksRepetitiveText) {
    StringDynA plain = Bytes(Samples(5));
    StringDynA packed = Bytes(Samples(5));
    Protect(plain, false);
    Protect(packed, true);
    EXPECT_LT(packed.Length() * 3, plain.Length());
}

TEST(XmlProtectedText, PlainTextsStayAsTheyAre) {
    const char* texts[] = {"", "<a/>", "12345678", "OVTXT1++", "OVTXT1+-", "<r>OVTXT1</r>", "xOVTXT1-+"};
    for (const char* s : texts) {
        StringDynA t(s);
        EXPECT_TRUE(Unprotect(t)) << s;
        EXPECT_STREQ(t.CStr(), s);
    }
}

TEST(XmlProtectedText, EmptyEnvelopes) {
    StringDynA t("00000000OVTXT1++");
    EXPECT_TRUE(Unprotect(t));
    EXPECT_EQ(t.Length(), 0u);
    // A compressed payload needs at least its header.
    StringDynA u("00000000OVTXT1+-");
    EXPECT_FALSE(Unprotect(u));
    EXPECT_STREQ(u.CStr(), "00000000OVTXT1+-");
}

TEST(XmlProtectedText, DamageIsDetected) {
    StringDynA good("<settings><sound value=\"0.5\"/><music value=\"1\"/></settings>");
    Protect(good, false);
    const std::string envelope = Str(good);
    const size_t body = envelope.size() - 16;

    // Change one scrambled byte (not an escape and not into one).
    size_t at = std::string::npos;
    for (size_t i = 0; i < body; ++i) {
        const unsigned char c = static_cast<unsigned char>(envelope[i]);
        if (c >= 0x02 && c <= 0xFD && (i == 0 || static_cast<unsigned char>(envelope[i - 1]) != 0xFF)) {
            at = i;
            break;
        }
    }
    ASSERT_NE(at, std::string::npos);
    std::string flipped = envelope;
    flipped[at] = static_cast<char>(flipped[at] ^ 1);

    std::string badDigit = envelope;
    badDigit[body + 7] = badDigit[body + 7] == '0' ? '1' : '0';
    std::string notHex = envelope;
    notHex[body + 3] = 'G';
    std::string lostByte = envelope;
    lostByte.erase(0, 1);

    const std::string damaged[] = {
        flipped,
        badDigit,
        notHex,
        lostByte,
        "1OVTXT1++",                               // too short for the check digits
        std::string("\xff") + "000000FFOVTXT1++",  // escape cut off at the very end
        std::string("ab\xff") + "00000000OVTXT1+-",
        "1234567OVTXT1++",
    };
    for (const std::string& d : damaged) {
        StringDynA t = Bytes(d);
        EXPECT_FALSE(Unprotect(t)) << d;
        EXPECT_EQ(Str(t), d) << "a failed Unprotect leaves the text alone";
    }
}

TEST(XmlProtectedText, DamagedCompressedPayloadIsRefused) {
    // A correct check value over a payload that is not a valid block: protect
    // a block that declares far more than it holds, then label it compressed.
    std::string block(
        "\0\0\0\xff\xff\0\0"
        "ab",
        9);
    StringDynA b = Bytes(block);
    Protect(b, false);
    std::string relabeled = Str(b);
    relabeled.back() = '-';
    StringDynA r = Bytes(relabeled);
    EXPECT_FALSE(Unprotect(r));
    EXPECT_EQ(Str(r), relabeled);
}

}  // namespace
