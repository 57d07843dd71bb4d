/*
 * Rethrows the exception being handled to sort it by type, once for a text and once for an error
 * box.
 */
#include "utility/runtime/CurrentException.h"

#include "utility/log/Log.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/StringTable.h"
#include "utility/runtime/ZqkException.h"

#include <exception>

std::string DescribeCurrentException()
{
    // A bare throw with no exception in flight would terminate the program.
    if (!std::current_exception())
        return "Unknown error";
    try {
        throw;
    } catch (const CZqkException& error) {
        return error.GetMessage();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unknown error";
    }
}

void ShowCurrentException()
{
    // Logged before the box opens, so the record exists while the user is still reading.
    WriteLog(LogLevel::Error, "A command failed: %s", DescribeCurrentException().c_str());
    try {
        throw;
    } catch (const CZqkException& error) {
        error.ReportError(MB_ICONERROR, StringId::InternalApplicationError);
    } catch (const std::exception& error) {
        ShowMessageWithContent(nullptr, "An error occurred.", error.what(), MB_ICONERROR);
    } catch (...) {
        ShowMessage(nullptr, LoadResourceString(StringId::InternalApplicationError), MB_ICONERROR);
    }
}
