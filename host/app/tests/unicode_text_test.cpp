/*
 * Checks that arbitrary bytes become valid UTF-8 for display, directly through toValidUtf8 and for
 * file names through pathText. Valid text must pass unchanged, while each ill-formed part turns
 * into one replacement character.
 */
#include "unicode_text.h"

#include <gtest/gtest.h>

using quorvane::app::pathText;
using quorvane::app::toValidUtf8;

TEST(UnicodeText, WellFormedTextPassesAndEachIllFormedPartBecomesOneReplacementCharacter) {
    // U+FFFD, the replacement character, in UTF-8.
    const std::string R = "\xEF\xBF\xBD";
    // The number of replacements shows how much is consumed each time. In ED A0 80, A0 may not
    // follow ED, so the lead is replaced alone and the other two bytes count as strays: three in
    // all. E2 82 is a valid beginning, so it is replaced once and the following "x" survives. Some
    // literals are split because a hex escape would swallow a following letter such as "b".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"/home/élève/Quorvane-donnees", "/home/élève/Quorvane-donnees"},
        {"emoji \xF0\x9F\x98\x80 ok", "emoji \xF0\x9F\x98\x80 ok"},
        {"a\xFF"
         "b",
         "a" + R + "b"},                      // byte never used in UTF-8
        {"\x80\x80", R + R},                  // stray continuation bytes
        {"\xC0\xAF", R + R},                  // overlong "/"
        {"\xE0\x80\xAF", R + R + R},          // overlong three-byte form
        {"\xED\xA0\x80", R + R + R},          // surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},  // past U+10FFFF
        {"caf\xC3", "caf" + R},               // truncated at the end
        {"\xE2\x82"
         "x",
         R + "x"},  // truncated before ASCII
        {"\xF0\x9F\x98"
         "\xC3\xA9",
         R + "é"},  // truncated before a valid one
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(toValidUtf8(input), expected) << "input bytes: " << ::testing::PrintToString(input);
    }
}

TEST(UnicodeText, APathNameThatIsNotUtf8IsShownWithReplacementCharacters) {
    // E9 could start a three-byte sequence, but "e" cannot continue it, so only E9 is replaced and
    // the "es" is kept.
    EXPECT_EQ(pathText(std::filesystem::path("/tmp/donn\xE9"
                                             "es")),
              "/tmp/donn\xEF\xBF\xBD"
              "es");
}
