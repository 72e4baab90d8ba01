#pragma once
// Stand-ins for the windows a window under test opens through the
// dispatcher: each records the parameter text it was handed, acts as the
// real window would answer (its call's answer, or for the windows not yet
// answering so: OK flag, ids, exchange string), then closes.
//
//   StandIn form;
//   form.act = [] { test::answerCall(QStringLiteral("答え")); };
//   FormDispatcher::instance().registerForm(QStringLiteral("入力フォーム"),
//                                           [&] { return new StandInForm(&form); });

#include "core/data/ComputerSettings.h"
#include "core/data/FormRequests.h"

#include <QDialog>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace quenlar::test {

// Answers the call whose window is being made, as the real window does.
template <class Answer> void answerCall(Answer answer)
{
    if (FormCall *call = FormCall::current())
        call->setAnswer(std::move(answer));
}

struct StandIn {
    QStringList texts;
    std::function<void()> act;
};

class StandInForm : public QDialog
{
public:
    explicit StandInForm(StandIn *standIn)
    {
        const FormCall *call = FormCall::current();
        standIn->texts << (call ? call->parameterText() : QString());
        if (standIn->act)
            standIn->act();
        QTimer::singleShot(0, this, &QDialog::accept);
    }
};

} // namespace quenlar::test
