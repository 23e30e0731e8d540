/*
 * Reports a fatal error through the bridge first, so the throw is reached only when that report
 * returns, as without a host.
 */
#include "host/Errors.h"

#include "host/LM_Phapi.h"

void ExcErrorMsg(u32 code, u16 line, const char* file, const char* text)
{
    InitializedBridge().ExceptionThrow(code, line, file, text);
}

void Fail(Error code, const char* text, Where where)
{
    ExcErrorMsg(static_cast<u32>(code), where.line, where.file, text);
    throw FatalError{code};
}

void Fail(Error code, const std::string& text, Where where)
{
    Fail(code, text.c_str(), where);
}
