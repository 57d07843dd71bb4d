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

    bool Matches(const std::string& value) const
    {
        if (filter_.text.empty())
            return true;
        if (expression_)
            return boost::regex_search(value, *expression_);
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

std::vector<CActionsReport::Record> CActionsReport::CopyLiveRecords() const
{
    std::vector<Record> records;
    std::lock_guard lock(log_.GetMutex());
    int count = log_.GetCount();
    records.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        DataLayer::CAction action = log_.GetAt(index);
        if (action.IsDeleted())
            continue;
        records.push_back({action.GetEmail(), action.GetType(), action.GetTime(),
                           action.GetSource()});
    }
    return records;
}

void CActionsReport::Generate(std::string& text, const ReportOptions& options)
{
    // A bad expression stops the report before the log is touched.
    CompiledFilter source(source_);
    CompiledFilter email(email_);
    CompiledFilter type(type_);
    std::string result = FormatHeader();
    const std::vector<Record> records = CopyLiveRecords();
    ReportProgress progress(records.size());
    for (const Record& record : records) {
        std::string typeName = DataLayer::CAction::GetTypeName(record.type);
        if (source.Matches(record.source) && email.Matches(record.email) &&
            type.Matches(typeName))
            result += FormatRow({record.email, typeName,
                                 FormatLocalTime(record.time, options.timeFormat), record.source});
        if (!progress.Advance()) {
            text.clear();
            return;
        }
    }
    text = result + FormatFooter();
}

std::string CActionsTextReport::FormatRow(const Row& row) const
{
    return TextRow({row.email, row.typeName, row.time, row.source});
}

std::string CActionsHtmlReport::FormatHeader() const
{
    return HtmlHeader({"Email", "Type", "Date/Time", "Source Hint"});
}

std::string CActionsHtmlReport::FormatRow(const Row& row) const
{
    return HtmlRow({row.email, row.typeName, row.time, row.source});
}

} // namespace ReportDaemon
