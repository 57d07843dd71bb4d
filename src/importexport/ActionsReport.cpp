/*
 * Turns an action log into a text or HTML report of the records that pass three filters at once.
 * Once the filters are set, Write compiles them, emits the header, reads the log piece by piece
 * and hands each matching record to the subclass's FormatRow, whose text goes to the output. A row
 * is made of views that rest on the piece just read and on buffers reused for later records, so it
 * must be formatted before the loop moves on.
 */
#include "importexport/ActionsReport.h"
#include "importexport/ReportProgress.h"

#include "utility/runtime/ZqkException.h"

#include <boost/regex.hpp>

#include <ctime>
#include <algorithm>
#include <optional>

namespace ReportDaemon {

namespace {

boost::regex Compile(const std::string& filter)
{
    try {
        return boost::regex(filter, boost::regex::perl);
    } catch (const boost::regex_error& error) {
        ThrowZqkException("Invalid regular expression \"" + filter + "\": " + error.what(), 0);
    }
}

// A filter ready to test many values: an expression is compiled once.
class CompiledFilter {
public:
    explicit CompiledFilter(const ActionFilter& filter) : filter_(filter)
    {
        if (filter.regex && !filter.text.empty())
            expression_ = Compile(filter.text);
    }

    bool Matches(std::string_view value) const
    {
        // Comes first because an empty text is not compiled, even with the regex flag set.
        if (filter_.text.empty())
            return true;
        // Searches the view in place, without making a string. The expression "add" is found in
        // "address", which the exact comparison below would refuse.
        if (expression_)
            return boost::regex_search(value.begin(), value.end(), *expression_);
        return value == filter_.text;
    }

private:
    // A reference, not a copy: the filter must outlive this object.
    const ActionFilter& filter_;
    std::optional<boost::regex> expression_;
};

} // namespace

std::string FormatLocalTime(std::int64_t time, const std::string& format)
{
    std::time_t seconds = static_cast<std::time_t>(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[256];
    // strftime returns 0 when the result does not fit the buffer, so an overlong format gives an
    // empty string.
    std::size_t length = std::strftime(buffer, sizeof buffer, format.c_str(), &local);
    return std::string(buffer, length);
}

CActionsReport::CActionsReport(const DataLayer::CActions& log) : log_(log) {}

void CActionsReport::SetEmailFilter(const std::string& text, bool regex) { email_ = {text, regex}; }
void CActionsReport::SetSourceFilter(const std::string& text, bool regex)
{
    source_ = {text, regex};
}
void CActionsReport::SetTypeFilter(const std::string& text, bool regex) { type_ = {text, regex}; }

bool CActionsReport::MatchesFilter(const std::string& value, const std::string& filter, bool regex)
{
    // A named local, because CompiledFilter refers to it. The expression is compiled on each call,
    // so a loop should hold a CompiledFilter as Write does.
    ActionFilter wanted{filter, regex};
    return CompiledFilter(wanted).Matches(value);
}

namespace {

constexpr int kRecordsPerRead = 4096; // about 2 MB of the log

// The local time's text of the last time asked: the records of a log come in time order, many
// in the same second.
class TimeTexts {
public:
    explicit TimeTexts(const std::string& format) : format_(format) {}
    // The text returned is overwritten by the next call with another time.
    const std::string& Of(std::int64_t time)
    {
        // The empty optional marks the first call: time_ starts at 0, so a first record with time
        // 0 would otherwise pass for cached.
        if (!text_ || time != time_) {
            time_ = time;
            text_ = FormatLocalTime(time, format_);
        }
        return *text_;
    }

private:
    const std::string& format_;
    std::int64_t time_ = 0;
    std::optional<std::string> text_;
};

// The type names, made once.
class TypeNames {
public:
    TypeNames()
    {
        for (int type = 0; type < kTypes; ++type)
            names_[type] = DataLayer::CAction::GetTypeName(type);
    }
    std::string_view Of(int type) const
    {
        // A type outside 0 to 4 gets an empty name, which an empty filter lets through and an
        // exact one refuses.
        return type >= 0 && type < kTypes ? std::string_view(names_[type]) : std::string_view();
    }

private:
    static constexpr int kTypes = 5;
    std::string names_[kTypes];
};

} // namespace

bool CActionsReport::Write(ReportOutput& output, const ReportOptions& options)
{
    // A bad expression stops the report before the log is touched.
    CompiledFilter source(source_);
    CompiledFilter email(email_);
    CompiledFilter type(type_);
    const TypeNames typeNames;
    TimeTexts times(options.timeFormat);
    output.Write(FormatHeader());
    // A negative count would become a huge total in the cast, hence the floor of 0.
    ReportProgress progress("Generating", static_cast<std::size_t>(std::max(log_.GetCount(), 0)),
                            options.cancelled.get());
    std::string row;
    // Email and source each have their own buffer, so reading one cannot disturb a view of the
    // other.
    std::string emailScratch;
    std::string sourceScratch;
    for (int first = 0;; first += kRecordsPerRead) {
        const DataLayer::ActionRecords records = log_.ReadRecords(first, kRecordsPerRead);
        for (int record = 0; record < records.Count(); ++record) {
            if (!records.IsDeleted(record)) {
                const std::string_view recordSource = records.Source(record, sourceScratch);
                const std::string_view recordEmail = records.Email(record, emailScratch);
                const std::string_view typeName = typeNames.Of(records.Type(record));
                if (source.Matches(recordSource) && email.Matches(recordEmail) &&
                    type.Matches(typeName)) {
                    row.clear();
                    FormatRow(row, {recordEmail, typeName, times.Of(records.Time(record)),
                                    recordSource});
                    output.Write(row);
                }
            }
            // Runs for deleted and filtered-out records too, so progress follows the records read,
            // not the rows written. A stop here leaves the output without its footer.
            if (!progress.Advance())
                return false;
        }
        // A short piece marks the end. If the log holds exactly 8192 records, a third read
        // starting at 8192 comes back empty and ends the loop.
        if (records.Count() < kRecordsPerRead)
            break;
    }
    output.Write(FormatFooter());
    return true;
}

void CActionsTextReport::FormatRow(std::string& out, const Row& row) const
{
    AppendTextRow(out, {row.email, row.typeName, row.time, row.source});
}

std::string CActionsHtmlReport::FormatHeader() const
{
    // The titles must keep the order in which FormatRow lists its cells.
    return HtmlHeader({"Email", "Type", "Date/Time", "Source Hint"});
}

void CActionsHtmlReport::FormatRow(std::string& out, const Row& row) const
{
    AppendHtmlRow(out, {row.email, row.typeName, row.time, row.source});
}

} // namespace ReportDaemon
