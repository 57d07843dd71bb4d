#include "utility/runtime/CurrentException.h"

#include "utility/runtime/ZqkException.h"

#include <exception>

std::string DescribeCurrentException()
{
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
