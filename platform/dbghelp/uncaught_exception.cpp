// The terminate handler: names the exception on channel 0 before the abort is reported.
#include "dbghelp/uncaught_exception.h"

#include "quorblet/debug_system.h"

#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <memory>
#include <typeinfo>

namespace
{
// The demangled name of the exception being handled, or null when there is none.
std::unique_ptr<char, decltype(&std::free)> CurrentExceptionType()
{
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) return {nullptr, std::free};
    int status = 0;
    char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    return {name, std::free};
}

void LogCurrentException()
{
    const std::exception_ptr current = std::current_exception();
    if (!current) return;
    const auto type = CurrentExceptionType();
    const char* typeName = type ? type.get() : "?";
    try
    {
        std::rethrow_exception(current);
    }
    catch (const std::exception& exception)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, "Uncaught C++ exception of type '%s': %s\n", typeName,
                                exception.what());
    }
    catch (...)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, "Uncaught C++ exception of type '%s'\n", typeName);
    }
}

[[noreturn]] void OnTerminate()
{
    LogCurrentException();
    std::abort(); // the SIGABRT handler writes the report and the dump
}
} // namespace

void InstallTerminateHandler()
{
    std::set_terminate(OnTerminate);
}
