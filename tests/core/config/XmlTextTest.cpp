/*
 * Checks that element text survives printing and parsing, and that truncated or dangerously deep
 * input is refused. Most checks go through valueIn, which parses a string and returns the text of
 * its element "v" or "refused", so one comparison covers both outcomes. TinyXML's white space
 * switch is global to the process, so the first test runs under both of its settings.
 */
#include "core/config/XmlText.h"

#include "core/config/ConfigDocument.h"
#include "support/Environment.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

using namespace Korva::GenICam;

namespace {

/// The text of the element "v", or "refused".
std::string valueIn(const std::string& xml)
{
    TiXmlDocument document;
    // Every input that parses must hold an element "v", since the lookup's result is dereferenced
    // at once.
    return parseXml(xml, document) ? elementText(*findElementByName(document, "v")) : "refused";
}

std::string repeated(const std::string& text, int count)
{
    std::string all;
    while (count-- > 0)
        all += text;
    return all;
}

TEST(XmlText, GivesEveryTextBackWhicheverWayTheWhiteSpaceSwitchIsSet)
{
    for (const bool condense : {false, true}) {
        TiXmlBase::SetCondenseWhiteSpace(condense);
        for (const char* text : {" line  1 ", "a\tb\nc", "<a> & \"b\"", "&#x41;", "&#x", "caf\xC3\xA9", "caf\xE9"}) {
            TiXmlDocument document;
            document.InsertEndChild(TiXmlDeclaration("1.0", "UTF-8", ""));
            addTextElement(*document.InsertEndChild(TiXmlElement("root"))->ToElement(), "v", text);
            EXPECT_EQ(valueIn(printXml(document)), text);

            ASSERT_TRUE(document.SaveFile("reference.xml"));
            EXPECT_EQ(printXml(document), readFile("reference.xml"));
        }
        EXPECT_EQ(valueIn("<v>\r\n  two\r\n  lines\r\n</v>"), "two lines");
        // Parsing and printing must leave the switch as they found it.
        EXPECT_EQ(TiXmlBase::IsWhiteSpaceCondensed(), condense);
    }
}

TEST(XmlText, ReadsWhatAnEditorMayAdd)
{
    EXPECT_EQ(valueIn("\xEF\xBB\xBF<?xml version='1.0'?><!DOCTYPE r><r><!-- <v> --><e /><v a='/>'>1</v ></r>"), "1");
    EXPECT_EQ(valueIn("<v><![CDATA[<1>]]></v>"), "<1>");
    EXPECT_EQ(valueIn("<v>&#233;</v>"), "\xC3\xA9");
}

TEST(XmlText, RefusesEveryTruncation)
{
    const std::string xml = "<?xml version=\"1.0\" ?>\n<r a=\"b\">\n <!-- c -->\n <v>&#49;<![CDATA[2]]></v>\n</r>";
    // Only the text before the CDATA section counts: &#49; gives "1", and the "2" is left out.
    ASSERT_EQ(valueIn(xml), "1");
    for (size_t size = 0; size < xml.size(); ++size)
        EXPECT_EQ(valueIn(xml.substr(0, size)), "refused") << size;
}

TEST(XmlText, RefusesNestingThatWouldOverflowTheStack)
{
    // All but the first look closed to a count of tags, and open to TinyXML.
    for (const char* level : {"<v>", "<v a='/>'>", "<v><!--</v>-->", "<v><![CDATA[</v>]]>", "<v>&#x</v>x41;",
                              "<v>\xF0</v>", "<v><?xml version='></v>'?>"}) {
        TiXmlDocument document;
        parseXml("<?xml version='1.0'?><r>" + repeated(level, 200'000) + "</r>", document);
        const TiXmlElement* root = document.RootElement();
        // What matters is the depth of the tree, so parseXml's result is not looked at: no element
        // may stand two levels below the root.
        EXPECT_FALSE(root && root->FirstChildElement() && root->FirstChildElement()->FirstChildElement()) << level;
    }
    EXPECT_EQ(valueIn(repeated("<g>", 50) + "<v>1</v>" + repeated("</g>", 50)), "1");
}

} // namespace
