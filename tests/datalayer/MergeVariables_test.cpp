// Merge variables: placeholder replacement and expansion as one table (case, aliases, line
// breaks, nesting, self-reference, HTML and plain forms, literal values from outside), the
// per-thread context with its stack, whole messages, and the archive forms pinned by golden
// texts.
#include "datalayer/MergeVariableArchive.h"
#include "datalayer/MergeVariableSerialization.h"
#include "datalayer/MergeVariables.h"

#include "support/CaseName.h"
#include "utility/runtime/ZqkException.h"
#include "utility/text/VariablePlaceholder.h"

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Rows may leave out html and literal. Both then stay false, so the value is plain text that may
// itself hold placeholders to be filled.
struct Variable {
    const char* name;
    const char* value;
    // The value is already HTML: it goes into HTML text with its tags and into plain text without
    // them.
    bool html = false;
    // SetAll stores such a value with SetLiteralVariable, so placeholders inside it stay as text
    // when the variables are expanded.
    bool literal = false;
};

// Replace runs ReplaceVariables, which leaves placeholders inside inserted values alone. The other
// two run ExpandVariables, which follows them, and differ just in the flag for HTML text.
enum class Mode { Replace, ExpandPlain, ExpandHtml };

struct ExpansionCase {
    const char* name;
    std::vector<Variable> variables;
    Mode mode;
    const char* text;
    const char* expected;
};

// The variables belong to the thread and outlive a test, so the old ones are cleared first.
// Without that a row could read a value left by the row before it.
void SetAll(const std::vector<Variable>& variables)
{
    ClearVariables();
    for (const Variable& v : variables) {
        if (v.literal)
            SetLiteralVariable(v.name, v.value, v.html);
        else
            SetVariable(v.name, v.value, v.html);
    }
}

// A name runs from an opener to the first closer. In "$(A$(B))" the name is therefore "A$(B",
// which no variable has, so it vanishes and the last ")" remains although B is set. A line break
// inside a name stops the whole pass: the text before it is already replaced, and the later
// $(First-Name) stays as it is. The self-reference row shows that expansion ends: the value of A
// goes in once and is not filled again with itself.
const std::vector<ExpansionCase> kCases = {
    {"name in other case", {{"First-Name", "Ann"}}, Mode::Replace, "Hi $(first-name)!", "Hi Ann!"},
    {"Name reads Full-Name",
     {{"Full-Name", "Ann Lee"}},
     Mode::Replace,
     "$(Name)|$(SENDER-NAME)",
     "Ann Lee|Ann Lee"},
    {"Sender-Email reads Email",
     {{"email", "a@b.c"}},
     Mode::Replace,
     "<$(Sender-Email)>",
     "<a@b.c>"},
    {"names are not trimmed", {{"First-Name", "Ann"}}, Mode::Replace, "[$( First-Name)]", "[]"},
    {"link names keep their blank",
     {{"LINK: 7", "http://x.y/7"}},
     Mode::Replace,
     "$(LINK: 7)",
     "http://x.y/7"},
    {"unknown and empty vanish", {{"Empty", ""}}, Mode::Replace, "a$(Nope)b$(Empty)c$()d", "abcd"},
    {"the empty name when it exists", {{"", "E"}}, Mode::Replace, "a$()b", "aEb"},
    {"opener without closer",
     {{"First-Name", "Ann"}},
     Mode::Replace,
     "$(First-Name) $(First",
     "Ann $(First"},
    {"line break before the closer ends the pass",
     {{"First-Name", "Ann"}},
     Mode::Replace,
     "$(First-Name)\n$(Last\n-Name) $(First-Name)",
     "Ann\n$(Last\n-Name) $(First-Name)"},
    {"second opener inside", {{"B", "bee"}}, Mode::Replace, "$(A$(B))", ")"},
    {"replacing alone leaves nested placeholders",
     {{"A", "x $(B) y"}, {"B", "bee"}},
     Mode::Replace,
     "$(A)",
     "x $(B) y"},
    {"expanding fills nested placeholders",
     {{"A", "x $(B) y"}, {"B", "bee"}},
     Mode::ExpandPlain,
     "$(A)",
     "x bee y"},
    {"nested in later variable",
     {{"Z", "zed $(A)"}, {"A", "ay"}},
     Mode::ExpandPlain,
     "$(Z)",
     "zed ay"},
    {"self-reference is inserted once", {{"A", "$(A)"}}, Mode::ExpandPlain, "[$(A)]", "[$(A)]"},
    {"plain value into HTML",
     {{"Note", "a<b & c"}},
     Mode::ExpandHtml,
     "<p>$(Note)</p>",
     "<p>a&lt;b &amp; c</p>"},
    {"plain line breaks into HTML",
     {{"Note", "one\ntwo"}},
     Mode::ExpandHtml,
     "$(Note)",
     "one<br>\r\ntwo"},
    {"HTML value into plain text",
     {{"Sig", "<b>Bold</b> &amp; more", true}},
     Mode::ExpandPlain,
     "-- $(Sig)",
     "-- Bold & more"},
    {"outside text is inserted as it stands",
     {{"Original-From-Name", "$(Email) $(Unknown)", false, true}, {"Email", "me@here.org"}},
     Mode::ExpandPlain,
     "From: $(Original-From-Name)",
     "From: $(Email) $(Unknown)"},
    {"outside text brought in by a program value",
     {{"Reply-Subject", "Re: $(Original-Subject)"},
      {"Original-Subject", "$(Email)", false, true},
      {"Email", "me@here.org"}},
     Mode::ExpandPlain,
     "$(Reply-Subject)",
     "Re: $(Email)"},
    {"a chain through later variables",
     {{"A", "$(B)!"}, {"B", "$(C)"}, {"C", "sea"}},
     Mode::ExpandPlain,
     "$(A)",
     "sea!"},
    {"outside text is still escaped into HTML",
     {{"Original-Subject", "<$(X)>", false, true}},
     Mode::ExpandHtml,
     "$(Original-Subject)",
     "&lt;$(X)&gt;"},
};

class Expansion : public testing::TestWithParam<ExpansionCase> {};

TEST_P(Expansion, GivesTheExpectedText)
{
    const ExpansionCase& row = GetParam();
    SetAll(row.variables);
    // This is a copy, not a reference, so the comparison at the end can show a change that the
    // expansion made to the thread's own map.
    VariableMap before = GetVariables();
    std::string text = row.text;
    if (row.mode == Mode::Replace)
        ReplaceVariables(text);
    else
        ExpandVariables(text, row.mode == Mode::ExpandHtml);
    EXPECT_EQ(text, row.expected);
    EXPECT_EQ(GetVariables(), before) << "the variables are left as they were";
}

INSTANTIATE_TEST_SUITE_P(Table, Expansion, testing::ValuesIn(kCases), testsupport::CaseName());

// The alias is resolved on writing, not just on reading: the map gets one entry, under Full-Name
// and not under Name.
TEST(MergeVariables, SettingAnAliasSetsTheVariableItStandsFor)
{
    ClearVariables();
    SetVariable("Name", "Bob", false);
    EXPECT_EQ(GetVariable("Full-Name"), "Bob");
    EXPECT_EQ(GetVariables().size(), 1u);
    EXPECT_EQ(GetVariables().begin()->first, "Full-Name");
}

// By plain character codes the order would be 9, A, C, _x, b, because capitals come before the
// underscore. In lower case the underscore comes before the letters, which gives 9, _x, A, b, C.
// The archive tests rely on a fixed order too, since entries are written in map order.
TEST(MergeVariables, NamesAreOrderedByTheirLowerCaseForm)
{
    ClearVariables();
    for (const char* name : {"b", "A", "_x", "9", "C"})
        SetVariable(name, "v", false);
    std::vector<std::string> names;
    for (const auto& entry : GetVariables())
        names.push_back(entry.first);
    EXPECT_EQ(names, (std::vector<std::string>{"9", "_x", "A", "b", "C"}));
}

// The test runs on a new thread because its stack is sure to be empty there. On the main thread
// another test could have left something pushed, and the first pop would not throw.
TEST(MergeVariables, TheStackRestoresWhatWasPushed)
{
    std::thread([] {
        EXPECT_THROW(PopVariables(), CZqkException) << "nothing pushed on a new thread";
        SetVariable("A", "1", false);
        PushVariables();
        SetVariable("A", "2", false);
        SetVariable("B", "3", false);
        // The pop puts the whole saved set back: A returns to 1, and B, set after the push, is
        // gone and reads as empty.
        PopVariables();
        EXPECT_EQ(GetVariable("A"), "1");
        EXPECT_EQ(GetVariable("B"), "");
        EXPECT_THROW(PopVariables(), CZqkException);
        EXPECT_EQ(GetVariable("A"), "1") << "a refused pop changes nothing";
    }).join();
}

TEST(MergeVariables, EachThreadHasItsOwnVariables)
{
    ClearVariables();
    SetVariable("Email", "main@a.b", false);
    std::string seen = "unset";
    // The worker must not see the main thread's address, and its own write must not reach the main
    // thread. The join comes before seen is read, so the two threads do not touch it at the same
    // time.
    std::thread([&] {
        seen = GetVariable("Email");
        SetVariable("Email", "worker@a.b", false);
    }).join();
    EXPECT_EQ(seen, "");
    EXPECT_EQ(GetVariable("Email"), "main@a.b");
}

// The filter gets the inserted values and not the text around them, so the @ stays outside the
// braces.
TEST(MergeVariables, AFilterSeesEachInsertedValue)
{
    SetAll({{"Domain", "a.b"}, {"User", "x+y"}});
    std::string text = "$(User)@$(Domain)";
    ExpandVariables(text, false, [](const std::string& value) { return "{" + value + "}"; });
    EXPECT_EQ(text, "{x+y}@{a.b}");
}

// A value lands in HTML text, an attribute, a link's address or plain text, and goes in encoded
// for that place: nothing in it can end an attribute early or put blanks into an address.
TEST(MergeVariables, AValueIsEncodedForWhereItLands)
{
    // The quotes, the apostrophe, the blanks, the angle brackets and the ampersand are each
    // treated differently in text, in attributes and in addresses.
    const Variable quoted{"V", "Ann \"Al\" O'Neil <x&y>"};
    const Variable accented{"V", "Zo\u00EB Ren\u00E9e+1"};
    // An attribute or an address cannot hold tags, so there the value is first turned into plain
    // text, "Bold & co", and then encoded for the place.
    const Variable markup{"V", "<b>Bold</b> &amp; co", true};
    struct Case {
        Variable value;
        bool html;
        const char* text;
        const char* expected;
    };
    // An attribute without quotes gets its blanks as &#32;, since a bare blank would end the
    // value. Percent encoding applies to href, in any case and with blanks around the equals sign,
    // but not to the src of an image. A link inside an HTML comment is no link, so its value goes
    // in as in text. The "<" in "1 < 2" opens no tag, and the title after it is still recognised
    // as an attribute.
    const Case cases[] = {
        {quoted, true, "<p>$(V)</p>", "<p>Ann \"Al\" O'Neil &lt;x&amp;y&gt;</p>"},
        {quoted, true, "<img alt=\"$(V)\">",
         "<img alt=\"Ann &quot;Al&quot; O&#39;Neil &lt;x&amp;y&gt;\">"},
        {quoted, true, "<img alt='$(V)' title=$(V)>",
         "<img alt='Ann &quot;Al&quot; O&#39;Neil &lt;x&amp;y&gt;' "
         "title=Ann&#32;&quot;Al&quot;&#32;O&#39;Neil&#32;&lt;x&amp;y&gt;>"},
        {quoted, true, "<a href=\"https://x.test/u?n=$(V)\">$(V)</a>",
         "<a href=\"https://x.test/u?n=Ann%20%22Al%22%20O%27Neil%20%3Cx%26y%3E\">Ann \"Al\" O'Neil "
         "&lt;x&amp;y&gt;</a>"},
        {quoted, false, "Dear $(V), <$(V)>",
         "Dear Ann \"Al\" O'Neil <x&y>, <Ann \"Al\" O'Neil <x&y>>"},
        {accented, true, "<A HREF = 'mailto:list@x.test?subject=$(V)' class=b>$(V)</A>",
         "<A HREF = 'mailto:list@x.test?subject=Zo%C3%AB%20Ren%C3%A9e%2B1' class=b>Zo\u00EB "
         "Ren\u00E9e+1</A>"},
        {accented, true, "<img src=\"$(V)\"><!-- <a href=\"x?$(V)\"> -->",
         "<img src=\"Zo\u00EB Ren\u00E9e+1\"><!-- <a href=\"x?Zo\u00EB Ren\u00E9e+1\"> -->"},
        {accented, false, "$(V)", "Zo\u00EB Ren\u00E9e+1"},
        {markup, true, "<div title=\"$(V)\">$(V)</div>",
         "<div title=\"Bold &amp; co\"><b>Bold</b> &amp; co</div>"},
        {markup, true, "<a href=https://x.test/?q=$(V)>go</a> 1 < 2 <b title=\"$(V)\">",
         "<a href=https://x.test/?q=Bold%20%26%20co>go</a> 1 < 2 <b title=\"Bold &amp; co\">"},
    };
    for (const Case& c : cases) {
        // The rows share one loop, so the trace tells which text a failure belongs to.
        SCOPED_TRACE(c.text);
        SetAll({c.value});
        std::string text = c.text;
        ExpandVariables(text, c.html);
        EXPECT_EQ(text, c.expected);
    }
}

// The check looks at the first opener and the first closer in the text. An empty name between them
// counts, but a stray closer in front hides a real placeholder behind it.
TEST(MergeVariables, PlaceholdersAreMadeAndRecognised)
{
    EXPECT_EQ(MakeVariablePlaceholder("First-Name"), "$(First-Name)");
    EXPECT_TRUE(ContainsVariablePlaceholder("$(Email)"));
    EXPECT_TRUE(ContainsVariablePlaceholder("x$()"));
    EXPECT_FALSE(ContainsVariablePlaceholder(") $(Email)")) << "first closer before first opener";
}

// One value takes two forms in one message: a&lt;b in the HTML body and a<b in the plain text.
TEST(MergeVariables, AMessageGetsValuesInTheFormOfEachPart)
{
    CMessage message;
    message.SetSubject("Hello $(First-Name)");
    message.SetBody("<p>$(Note)</p>", true);
    SetAll({{"First-Name", "Ann"}, {"Note", "a<b"}});

    ExpandMessageVariables(message);

    EXPECT_EQ(message.GetSubject(), "Hello Ann");
    EXPECT_NE(message.GetBody().find("<p>a&lt;b</p>"), std::string::npos) << message.GetBody();
    EXPECT_NE(message.GetPlainText().find("a<b"), std::string::npos) << message.GetPlainText();
    EXPECT_EQ(GetVariable("Note"), "a<b");
}

// Archives.

const std::string kGolden = "22 serialization::archive 5 0 0 2 0 0 0 5 Email 0 0 15 "
                            "ann@example.com 0 9 Full-Name 12 Ann <b>&</b> 1";

// Holds the same two variables as kGolden. The entities stand for the markup in the value, so
// reading must give back "Ann <b>&</b>". There is no element for the literal flag, which has to
// come out as false.
const std::string kGoldenXml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
<!DOCTYPE boost_serialization>
<boost_serialization signature="serialization::archive" version="5">
<GetVariables class_id="0" tracking_level="0" version="0">
	<count>2</count>
	<item_version>0</item_version>
	<item class_id="1" tracking_level="0" version="0">
		<first>Email</first>
		<second class_id="2" tracking_level="0" version="0">
			<value>ann@example.com</value>
			<html>0</html>
		</second>
	</item>
	<item>
		<first>Full-Name</first>
		<second>
			<value>Ann &lt;b&gt;&amp;&lt;/b&gt;</value>
			<html>1</html>
		</second>
	</item>
</GetVariables>
</boost_serialization>
)";

// The entries are put in against their order on purpose: the map sorts them, so Email is written
// first. Neither is literal, which selects the shorter archive form without that flag.
VariableMap GoldenMap()
{
    VariableMap map;
    map["Full-Name"] = {"Ann <b>&</b>", 1, false};
    map["Email"] = {"ann@example.com", 0, false};
    return map;
}

// Gives what the Boost library itself writes for the map, as the measure for the program's own
// writer.
std::string WrittenByBoost(const VariableMap& variables)
{
    std::ostringstream out;
    {
        // The archive has its own block because its destructor writes the closing line break.
        // Reading the stream before that would miss it.
        boost::archive::text_oarchive archive(out);
        archive << boost::serialization::make_nvp("vars", variables);
    }
    return out.str();
}

TEST(MergeVariableArchive, WritesTheVersionFiveText)
{
    GetVariables() = GoldenMap();
    EXPECT_EQ(SaveVariables(), kGolden);
    ClearVariables();
    EXPECT_EQ(SaveVariables(), "22 serialization::archive 5 0 0 0 0");
}

// One literal value changes the form of the whole archive: each entry then ends in two flags, html
// and literal, so Email ends in "0 0" and Original-Subject in "0 1". The line break counts as one
// character in the length: 8 + 1 + 11 gives the 20 before the subject.
TEST(MergeVariableArchive, LiteralValuesWriteTheSameShapeAsBoostWith)
{
    GetVariables() = GoldenMap();
    SetLiteralVariable("Original-Subject", "Re: $(x)\nsecond line", false);
    std::string ours = SaveVariables();
    EXPECT_EQ(ours, "22 serialization::archive 5 0 0 3 0 0 0 5 Email 0 1 15 ann@example.com 0 0 "
                    "9 Full-Name 12 Ann <b>&</b> 1 0 16 Original-Subject 20 Re: $(x)\nsecond line "
                    "0 1");
    // "22 serialization::archive " and the library version.
    auto header = [](const std::string& text) { return text.substr(0, text.find(' ', 26)); };
    // The header ends at the first blank from position 26 on, since "22 serialization::archive "
    // is 26 characters long. Each text is cut at its own header, so a Boost library with another
    // version number still matches.
    std::string boost = WrittenByBoost(GetVariables());
    EXPECT_EQ(boost, header(boost) + ours.substr(header(ours).size()) + "\n")
        << "the same tokens as Boost writes, but for the library version";
}

TEST(MergeVariableArchive, ReadsTheTextAndXmlForms)
{
    for (const std::string& text : {kGolden, kGolden + "\n", kGoldenXml}) {
        // A load must replace the variables, not add to them: if Stale survived, the maps would
        // differ.
        SetVariable("Stale", "x", false);
        LoadVariables(text);
        EXPECT_EQ(GetVariables(), GoldenMap()) << text;
    }
}

TEST(MergeVariableArchive, ReadsBackWhatItWroteAndWhatBoostWrites)
{
    // The values hold what a reader that splits at blanks would lose: a line break, a doubled and
    // a trailing blank, an empty text and a name with a blank in it.
    SetAll({{"A", "multi\nline  value ", true}, {"B", "", false, true}, {"c d", "$(A)", false}});
    VariableMap written = GetVariables();
    // Both texts are made before the loop body first runs, so the clearing inside it cannot empty
    // what SaveVariables writes.
    for (const std::string& text : {SaveVariables(), WrittenByBoost(written)}) {
        ClearVariables();
        LoadVariables(text);
        EXPECT_EQ(GetVariables(), written) << text;
    }
}

TEST(MergeVariableArchive, AnEmptyTextClearsAndABrokenOneIsAUserFacingError)
{
    SetVariable("A", "1", false);
    LoadVariables("");
    EXPECT_TRUE(GetVariables().empty());
    // In turn: a misspelt signature, XML with the wrong root, and a text that ends early, with a
    // length of 3 but two characters left and one of its two entries missing.
    for (const char* broken : {"22 serialization::archiv 5 0 0 0 0", "<?xml version=\"1.0\"?><x/>",
                               "22 serialization::archive 5 0 0 2 0 0 0 5 Email 0 0 3 ab"}) {
        // Set again for each text, so that the empty map afterwards shows that a failed load drops
        // the old variables and keeps no half-read ones.
        SetVariable("A", "1", false);
        EXPECT_THROW(LoadVariables(broken), CZqkException) << broken;
        EXPECT_TRUE(GetVariables().empty()) << broken;
    }
}

} // namespace
