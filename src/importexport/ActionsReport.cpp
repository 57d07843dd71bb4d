#include "importexport/ActionsReport.h"
#include "importexport/ReportProgress.h"

#include "utility/runtime/ZqkException.h"

#include <boost/regex.hpp>

#include <ctime>
#include <mutex>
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
        if (filter_.text.empty())
            return true;
        if (expression_)
            return boost::regex_search(value.begin(), value.end(), *expression_);
        return value == filter_.text;
    }

private:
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
    ActionFilter wanted{filter, regex};
    return CompiledFilter(wanted).Matches(value);
}

CActionsReport::LiveRecords CActionsReport::CopyLiveRecords() const
{
    LiveRecords live;
    std::lock_guard lock(log_.GetMutex());
    int count = log_.GetCount();
    live.records.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        DataLayer::CAction action = log_.GetAt(index);
        if (action.IsDeleted())
            continue;
        const std::string email = action.GetEmail();
        const std::string source = action.GetSource();
        live.records.push_back({live.texts.size(), static_cast<std::uint32_t>(email.size()),
                                static_cast<std::uint32_t>(source.size()), action.GetTime(),
                                action.GetType()});
        live.texts += email;
        live.texts += source;
    }
    return live;
}

bool CActionsReport::Write(ReportOutput& output, const ReportOptions& options)
{
    // A bad expression stops the report before the log is touched.
    CompiledFilter source(source_);
    CompiledFilter email(email_);
    CompiledFilter type(type_);
    output.Write(FormatHeader());
    const LiveRecords live = CopyLiveRecords();
    const std::string_view texts = live.texts;
    ReportProgress progress("Generating", live.records.size(), options.cancelled.get());
    std::string row;
    for (const Record& record : live.records) {
        const std::string_view recordEmail = texts.substr(record.textStart, record.emailSize);
        const std::string_view recordSource =
            texts.substr(record.textStart + record.emailSize, record.sourceSize);
        const std::string typeName = DataLayer::CAction::GetTypeName(record.type);
        if (source.Matches(recordSource) && email.Matches(recordEmail) && type.Matches(typeName)) {
            row.clear();
            FormatRow(row, {recordEmail, typeName, FormatLocalTime(record.time, options.timeFormat),
                            recordSource});
            output.Write(row);
        }
        if (!progress.Advance())
            return false;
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
    return HtmlHeader({"Email", "Type", "Date/Time", "Source Hint"});
}

void CActionsHtmlReport::FormatRow(std::string& out, const Row& row) const
{
    AppendHtmlRow(out, {row.email, row.typeName, row.time, row.source});
}

} // namespace ReportDaemon
