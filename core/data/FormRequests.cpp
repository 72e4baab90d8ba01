#include "core/data/FormRequests.h"

#include "core/data/ComputerSettings.h"

namespace quenlar {

namespace {

// Function-local, so a dispatcher handing itself over while statics are
// being built finds them ready.
FormOpener &formOpener()
{
    static FormOpener opener;
    return opener;
}

MemoOpener &memoOpener()
{
    static MemoOpener opener;
    return opener;
}

} // namespace

void setFormOpener(FormOpener opener) { formOpener() = std::move(opener); }
void setMemoOpener(MemoOpener opener) { memoOpener() = std::move(opener); }

void openForm(const QString &kind, const QString &parameterText)
{
    if (const FormOpener &opener = formOpener())
        opener(kind, parameterText);
    else
        ExchangeString = parameterText;
}

void openMemo(const QString &text, const QString &caption)
{
    if (const MemoOpener &opener = memoOpener())
        opener(text, caption);
}

} // namespace quenlar
