#include "com/AutomationError.h"

#include <cstdio>
#include <new>

namespace com {

// Numbers outside the list get the general "application-defined" text, so the result is not empty.
std::string describe(std::int32_t number) {
    switch (number) {
    case err::InvalidCall: return "无效的过程调用或参数";
    case err::Overflow: return "溢出";
    case err::OutOfMemory: return "内存不足";
    case err::SubscriptOutOfRange: return "下标越界";
    case err::TypeMismatch: return "类型不匹配";
    case err::ObjectNotSet: return "对象变量或 With 块变量未设置";
    case err::InvalidUseOfNull: return "无效使用 Null";
    case err::CannotCreateObject: return "ActiveX 部件不能创建对象";
    case err::MemberNotFound: return "对象不支持该属性或方法";
    case err::ArgumentNotOptional: return "参数不可选";
    case err::WrongArgumentCount: return "错误的参数个数或无效的参数属性值";
    default: return "应用程序定义的错误或对象定义的错误";
    }
}

AutomationError::AutomationError(std::int32_t number, std::string source, std::string description)
    : number_(number), source_(std::move(source)), description_(std::move(description)) {}

AutomationError::AutomationError(std::int32_t number, std::string source)
    : AutomationError(number, std::move(source), describe(number)) {}

}  // namespace com

namespace com {

AutomationError currentError(const std::string& source) {
    try {
        throw;
    } catch (const AutomationError& e) {
        return e;
    } catch (const std::bad_alloc&) {
        return AutomationError(err::OutOfMemory, source);
    } catch (const std::exception& e) {
        // Only an automation error's description is written for the user. Any other text
        // is a program's or a server's (a database's may name its internal objects), and
        // goes to the log line instead.
        std::string line = "[" + source + "] ";
        for (const char* p = e.what(); *p; ++p) line += static_cast<unsigned char>(*p) < 0x20 ? ' ' : *p;
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
        return AutomationError(err::InvalidCall, source);
    } catch (...) {
        return AutomationError(err::InvalidCall, source);
    }
}

}  // namespace com
