/*
 * Follows a parse field from the three texts a user types to the value taken from a message.
 * Look-for text, separator and end are composed into a regular expression, which can be recognised
 * and split into the same texts again; matching then applies the pattern and cleans the value. The
 * builder tests join these steps behind a dialog, with a recording view in place of the real one.
 * A builder needs its view attached and Initialize called before forms are set, and its target
 * rule changes only through Apply.
 */
#include "applydaemon/ParseFieldBuilder.h"
#include "applydaemon/ParseFieldRule.h"
#include "applydaemon/ParseFieldSimpleForm.h"

#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Three inputs of the simple form and the exact pattern they must give. The text is compared
// character by character because stored patterns are later recognised by their shape.
struct ComposeCase {
    std::string lookFor;
    std::string separator;
    std::string end;
    std::string pattern;
};

TEST(ParseFieldSimpleForm, ComposesThePatternsUsersKnow)
{
    // The blank class depends on the end. "End of line" uses [[:blank:]], which can't match a line
    // break, so an empty field doesn't take its value from the next line; the other ends use \s
    // and may span lines. An empty look-for text just leaves two blank runs side by side.
    const ComposeCase cases[] = {
        {"Email", ":", "End of line",
         R"(^[[:blank:]]*Email[[:blank:]]*:[[:blank:]]*(.*?)[[:blank:]]*$)"},
        {"Name", "=", "End of message", R"(^\s*Name\s*=\s*(.*?)\s*\z)"},
        {"Phone (home)", "-", ";", R"(^\s*Phone \(home\)\s*-\s*(.*?)\s*;)"},
        {"", ":", "End of line", R"(^[[:blank:]]*[[:blank:]]*:[[:blank:]]*(.*?)[[:blank:]]*$)"},
        // A custom end "$" is the literal dollar sign, not the end-of-line anchor.
        {"Price", ":", "$", R"(^\s*Price\s*:\s*(.*?)\s*\$)"},
    };
    for (const ComposeCase& c : cases)
        EXPECT_EQ(ComposeParseFieldRegex(c.lookFor, c.separator, c.end), c.pattern) << c.lookFor;
}

TEST(ParseFieldSimpleForm, EscapesEachSpecialCharacterOnce)
{
    // The input is a.b\c and the result a\.b\\c. A backslash added for the dot must not be escaped
    // again, which would happen if the characters were handled in separate passes with the
    // backslash last.
    EXPECT_EQ(EscapeRegexText("a.b\\c"), "a\\.b\\\\c");
    EXPECT_EQ(EscapeRegexText("(x)"), "\\(x\\)");
    EXPECT_EQ(EscapeRegexText("\\.|*?+(){}[]^$"), "\\\\\\.\\|\\*\\?\\+\\(\\)\\{\\}\\[\\]\\^\\$");
    // Colon, equals sign and space have no special meaning in a pattern and stay as they are,
    // which keeps composed patterns readable.
    EXPECT_EQ(EscapeRegexText("plain text: 42 = x"), "plain text: 42 = x");
    EXPECT_EQ(UnescapeRegexText(EscapeRegexText("a.b\\c (x) [y]$")), "a.b\\c (x) [y]$");
}

TEST(ParseFieldSimpleForm, ComposedPatternsAreRecognisedAgain)
{
    // These texts are hard to split again: a literal "$" in the label and as the end, an empty
    // separator, and a label that looks like the pattern's own blank run. The label a\s*b is
    // composed as a\\s\*b, so it can't be taken for a real \s*.
    const ParseFieldSimpleForm forms[] = {
        {"Email", ":", "End of line"}, {"Name", "=", "End of message"}, {"Phone (home)", "-", ";"},
        {"Price $", ":=", "$"},        {"a\\s*b", "::", "End of line"}, {"Wohnort", "", "</td>"},
        {"", ":", "End of line"},
    };
    for (const ParseFieldSimpleForm& form : forms) {
        ParseFieldRule rule{"Field", ComposeParseFieldRegex(form.lookFor, form.separator, form.end),
                            "$1", ""};
        auto recognised = GetParseFieldSimpleForm(rule);
        ASSERT_TRUE(recognised) << rule.regex;
        EXPECT_EQ(*recognised, form) << rule.regex;
        // Composing the recognised texts must give the identical pattern, so opening a field in
        // the simple form and storing it unchanged doesn't alter the rule.
        EXPECT_EQ(
            ComposeParseFieldRegex(recognised->lookFor, recognised->separator, recognised->end),
            rule.regex);
    }
}

TEST(ParseFieldSimpleForm, RecognisesOnlyTheSimpleShape)
{
    // Typed by hand: blank classes mixed or left out still count.
    auto typed =
        GetParseFieldSimpleForm({"", R"(^\s*City[[:blank:]]*:\s*(.*?)[[:blank:]]*$)", "$1", ""});
    ASSERT_TRUE(typed);
    EXPECT_EQ(*typed, (ParseFieldSimpleForm{"City", ":", "End of line"}));
    // The escaped dot at the end is a custom end of ".", and the label comes back unescaped as
    // "Cost ($)".
    auto escaped = GetParseFieldSimpleForm({"", R"(^\s*Cost \(\$\)\s*=\s*(.*?)\s*\.)", "$1", ""});
    ASSERT_TRUE(escaped);
    EXPECT_EQ(*escaped, (ParseFieldSimpleForm{"Cost ($)", "=", "."}));

    std::string simple = ComposeParseFieldRegex("Email", ":", "End of line");
    // The simple form has no place for a format, so anything other than "$1" has to stay in the
    // regex form even when the pattern fits.
    EXPECT_FALSE(GetParseFieldSimpleForm({"", simple, "$2", ""}));
    EXPECT_FALSE(GetParseFieldSimpleForm({"", simple, "", ""}));
    EXPECT_FALSE(GetParseFieldSimpleForm({"", R"(Email:\s*(\S+@\S+))", "$1", ""}));
    // Text after the end marker rules the pattern out, even though its beginning has the simple
    // shape.
    EXPECT_FALSE(GetParseFieldSimpleForm({"", simple + "x(", "$1", ""}));
    // A live wildcard in the label would lose its meaning once the simple form is edited.
    EXPECT_FALSE(GetParseFieldSimpleForm({"", R"(^\s*E.mail\s*:\s*(.*?)\s*$)", "$1", ""}));
}

TEST(ParseFieldRule, DefaultRuleIsTheEmptySimpleForm)
{
    ParseFieldRule rule = MakeDefaultParseFieldRule();
    EXPECT_EQ(rule.targetField, "");
    EXPECT_EQ(rule.defaultValue, "");
    EXPECT_EQ(rule.format, "$1");
    EXPECT_EQ(rule.regex, R"(^[[:blank:]]*[[:blank:]]*:[[:blank:]]*(.*?)[[:blank:]]*$)");
    // Comparing the result with a plain form also requires that a form was recognised at all, so a
    // new field opens in the simple form.
    EXPECT_EQ(GetParseFieldSimpleForm(rule), (ParseFieldSimpleForm{"", ":", "End of line"}));
}

TEST(ParseFieldRule, ValidRegexMeansCompilingWithPerlSyntax)
{
    EXPECT_TRUE(IsValidRegex(R"(^\s*Name\s*=\s*(.*?)\s*\z)"));
    // The inline (?i) option is Perl syntax. The rejected patterns below are an open group, an
    // open bracket class and a star with nothing to repeat.
    EXPECT_TRUE(IsValidRegex("(?i)plain"));
    EXPECT_FALSE(IsValidRegex("(unclosed"));
    EXPECT_FALSE(IsValidRegex("[a-"));
    EXPECT_FALSE(IsValidRegex("*x"));
}

TEST(ParseFieldRule, MatchesWithTheStoredRegexMeanings)
{
    const std::string body = "Dear team,\n  Email : ann@example.com  \nName=Ann\nLee\n";
    // "^" and "$" hold at every line break.
    auto email = MatchParseField(
        {"Email", ComposeParseFieldRegex("Email", ":", "End of line"), "$1", ""}, body, 1);
    ASSERT_TRUE(email);
    EXPECT_EQ(email->value, "ann@example.com");
    // With 1 passed as the last argument, position and length cover the value alone: it starts at
    // 21, while the match with its leading blanks starts at 11.
    EXPECT_EQ(body.substr(email->position, email->length), "ann@example.com");
    // "." runs over line breaks up to the end of the text.
    auto name = MatchParseField(
        {"Name", ComposeParseFieldRegex("Name", "=", "End of message"), "$1", ""}, body);
    ASSERT_TRUE(name);
    // The capture is "Ann", a line break and "Lee". The final line break falls to the \s* before
    // \z, and the inner one becomes a space.
    EXPECT_EQ(name->value, "Ann Lee");
    EXPECT_FALSE(MatchParseField({"X", "^Phone:(.*)$", "$1", ""}, body));
    EXPECT_THROW(MatchParseField({"X", "(bad", "$1", ""}, body), CZqkException);
}

TEST(ParseFieldRule, ValuesLoseLineBreaksAndNul)
{
    // The s suffix makes a string that keeps the embedded NUL; a plain literal would be cut off
    // there. A run of line breaks becomes one space, so both "\r\n" and "\n\n" count once, while
    // NUL vanishes without a space and "x\0y" gives "xy".
    const std::string injected = "ann@example.com\r\nBcc: all@example.com\n\nx\0y"s;
    EXPECT_EQ(CleanFieldValue(injected), "ann@example.com Bcc: all@example.com xy");
    // A NUL between the two line break characters doesn't split the run, so one space comes out
    // and not two.
    EXPECT_EQ(CleanFieldValue("a\r\0\nb"s), "a b");
    EXPECT_EQ(CleanFieldValue("plain"), "plain");

    // A value that runs over lines of the message comes out on one line, without NUL.
    const std::string body = "Company = Acme\r\nBcc: x@example.com\0 Ltd"s;
    auto match = MatchParseField(
        {"Company", ComposeParseFieldRegex("Company", "=", "End of message"), "$1", ""}, body);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->value, "Acme Bcc: x@example.com Ltd");
}

// Records what the builder asks of the dialog.
class RecordingView : public IParseFieldBuilderTargetView {
public:
    void SetChoiceLists(const std::vector<std::string>& separators,
                        const std::vector<std::string>& ends) override
    {
        // Only the sizes are kept, so "lists 4 2" means four separators and two ends, whatever
        // their texts are.
        calls.push_back("lists " + std::to_string(separators.size()) + " " +
                        std::to_string(ends.size()));
    }
    void ShowRegexForm(const std::string& regex, const std::string& format) override
    {
        calls.push_back("regex " + regex + " " + format);
    }
    void ShowSimpleForm(const std::string& lookFor, const std::string& separator,
                        const std::string& end) override
    {
        calls.push_back("simple " + lookFor + "|" + separator + "|" + end);
    }
    void ShowLookForTextRequired() override { calls.push_back("look-for required"); }
    void ShowInvalidRegexSyntax() override { calls.push_back("invalid regex"); }
    void ShowRegexRequired() override { calls.push_back("regex required"); }
    void ShowFormatRequired() override { calls.push_back("format required"); }
    void ShowNoMatch() override { calls.push_back("no match"); }
    void ShowMatch(std::ptrdiff_t start, std::ptrdiff_t length, const std::string& value) override
    {
        calls.push_back("match " + std::to_string(start) + " " + std::to_string(length) + " " +
                        value);
    }

    // An empty string means that nothing was reported since the last clear, which is how the tests
    // see a successful validation.
    std::string Last() const { return calls.empty() ? "" : calls.back(); }

    std::vector<std::string> calls;
};

TEST(ParseFieldBuilder, OpensTheFormTheFieldIsIn)
{
    ParseFieldRule simple{"Email", ComposeParseFieldRegex("E-mail (work)", ":", "End of line"),
                          "$1", ""};
    ParseFieldRule handWritten{"Email", R"(Email:\s*(\S+))", "$1", ""};
    // The pattern is the simple one, but "$2" alone is enough to open the regex form.
    ParseFieldRule secondGroup{"Email", simple.regex, "$2", ""};
    RecordingView view;
    // One view serves three builders in turn, so the calls pile up in order: three for each
    // opening, with the choice lists filled before a form selects from them and the preview last.
    for (ParseFieldRule* rule : {&simple, &handWritten, &secondGroup}) {
        ParseFieldBuilder builder(*rule);
        builder.SetView(&view);
        builder.Initialize();
    }
    EXPECT_EQ(view.calls, (std::vector<std::string>{
                              "lists 4 2", "simple E-mail (work)|:|End of line", "no match",
                              "lists 4 2", "regex Email:\\s*(\\S+) $1", "no match", "lists 4 2",
                              "regex " + simple.regex + " $2", "no match"}));
}

TEST(ParseFieldBuilder, PreviewHighlightsTheValueOrTheWholeMatch)
{
    ParseFieldRule target = MakeDefaultParseFieldRule();
    ParseFieldBuilder builder(target);
    RecordingView view;
    builder.SetView(&view);
    builder.Initialize();
    EXPECT_EQ(view.Last(), "no match"); // empty sample: the pattern is not run

    builder.SetSampleText("Hello\nEmail:  ann@example.com\n");
    builder.SetSimpleForm("Email", ":", "End of line");
    // "Hello" and its line break take 6 characters and "Email:" with two spaces 8, so the value
    // starts at 14 and is 15 long.
    EXPECT_EQ(view.Last(), "match 14 15 ann@example.com");

    builder.SetRegexForm(R"(Email:\s*(\S+))", "<$1>");
    // The format adds brackets, so the result isn't text found in the sample. The highlight covers
    // the whole match instead: from 6, 8 + 15 = 23 characters.
    EXPECT_EQ(view.Last(), "match 6 23 <ann@example.com>");

    builder.SetRegexForm("(unclosed", "$1");
    // A half-typed pattern is normal while editing, so with a view attached the preview shows no
    // match and doesn't throw.
    EXPECT_EQ(view.Last(), "no match");
    builder.SetRegexForm("Phone:(.*)", "$1");
    EXPECT_EQ(view.Last(), "no match");
}

TEST(ParseFieldBuilder, ValidateNamesTheFirstProblem)
{
    ParseFieldRule target = MakeDefaultParseFieldRule();
    ParseFieldBuilder builder(target);
    RecordingView view;
    builder.SetView(&view);
    builder.Initialize();

    struct Step {
        std::string regex;
        std::string format;
        bool valid;
        std::string message;
    };
    // The default rule is the simple form with an empty look-for text, which can be composed but
    // isn't accepted.
    EXPECT_FALSE(builder.Validate());
    EXPECT_EQ(view.Last(), "look-for required");
    // The second step has both a broken pattern and an empty format, and only the pattern is
    // reported: the checks go from the pattern to the format.
    const Step steps[] = {
        {"", "$1", false, "regex required"},
        {"(unclosed", "", false, "invalid regex"},
        {"Email:(.*)", "", false, "format required"},
        {"Email:(.*)", "$1", true, ""},
    };
    for (const Step& step : steps) {
        view.calls.clear();
        builder.SetRegexForm(step.regex, step.format);
        // Setting the form updates the preview, which records a call of its own. Dropping it here
        // leaves only what Validate reports.
        view.calls.clear();
        EXPECT_EQ(builder.Validate(), step.valid) << step.regex;
        EXPECT_EQ(view.Last(), step.message) << step.regex;
    }
    builder.SetSimpleForm("City", "=", "End of message");
    EXPECT_TRUE(builder.Validate());
}

TEST(ParseFieldBuilder, ApplyWritesTheTargetOnlyWhenValid)
{
    ParseFieldRule target{"City", "old", "$1", "Nowhere"};
    // The copy shows that neither editing nor a refused Apply touches the caller's rule.
    const ParseFieldRule before = target;
    {
        ParseFieldBuilder builder(target);
        // Without a view the bad pattern surfaces as an exception, unlike the preview case above.
        // The block ends this builder before another one takes the same target.
        EXPECT_THROW(builder.SetRegexForm("(bad", "$1"), CZqkException); // no view attached yet
    }
    ParseFieldBuilder builder(target);
    EXPECT_FALSE(builder.Apply()); // no view
    RecordingView view;
    builder.SetView(&view);
    builder.Initialize();
    builder.SetRegexForm("(bad", "$1");
    EXPECT_FALSE(builder.Apply());
    EXPECT_EQ(target, before);

    builder.SetSimpleForm("City", "=", "End of line");
    EXPECT_TRUE(builder.Apply());
    // Only the pattern and format are replaced. The target field and the default "Nowhere" aren't
    // part of either form and must survive.
    EXPECT_EQ(target, (ParseFieldRule{"City", ComposeParseFieldRegex("City", "=", "End of line"),
                                      "$1", "Nowhere"}));
}

} // namespace
