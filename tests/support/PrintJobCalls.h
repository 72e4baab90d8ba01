#pragma once
// What a stand-in for the print window or the designer was handed: the
// print job of the call whose window is being made.

#include "core/data/PrintRequests.h"

namespace quenlar::test {

// Nothing outside a call, or for a call of another kind.
inline const PrintJob *currentPrintJob()
{
    const FormCall *call = FormCall::current();
    if (!call)
        return nullptr;
    if (const PrintRequest *print = call->request<PrintRequest>())
        return print;
    return call->request<PrintDesignRequest>();
}

} // namespace quenlar::test
