// A settings file saved by an editor that writes a UTF-8 byte order mark.

#include <gtest/gtest.h>

#include "platform/profile.h"

namespace varnola {
namespace {

TEST(QaProfile, AByteOrderMarkBeforeTheFirstSectionIsNotPartOfItsName) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::string text;
        const char* section;
        const char* key;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {bom + "[CURRENT PATH]\nPATH=/cal (Team)\n", "CURRENT PATH", "PATH", "/cal (Team)"},
        {bom + "[VIEW]\r\nVIEW=3\r\n", "VIEW", "VIEW", "3"},
        // Only at the very start: elsewhere the bytes are the line's own.
        {"[A]\n" + bom + "[B]\nk=1\n", "B", "k", std::nullopt},
    };
    for (const Case& c : cases) {
        ProfileFile f = ProfileFile::parse(c.text);
        EXPECT_EQ(f.get(c.section, c.key), c.value) << c.text;
        EXPECT_EQ(f.serialize(), c.text);
    }
    ProfileFile f = ProfileFile::parse(cases[0].text);
    ASSERT_TRUE(f.set("CURRENT PATH", "USERNAME", ""));
    EXPECT_EQ(f.serialize(), bom + "[CURRENT PATH]\nPATH=/cal (Team)\nUSERNAME=\n");
}

}  // namespace
}  // namespace varnola
