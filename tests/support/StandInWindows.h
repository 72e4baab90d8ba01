#pragma once
// Stand-ins for the windows a window under test opens through the
// dispatcher: each records the parameter text it was handed, acts as the
// real window would answer (OK flag, ids, exchange string), then closes.
//
//   StandIn form;
//   form.act = [] { kihon.okFlag = true; };
//   FormDispatcher::instance().registerForm(QStringLiteral("入力フォーム"),
//                                           [&] { return new StandInForm(&form); });

#include "core/data/ComputerSettings.h"

#include <QDialog>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace quenlar::test {

struct StandIn {
    QStringList texts;
    std::function<void()> act;
};

class StandInForm : public QDialog
{
public:
    explicit StandInForm(StandIn *standIn)
    {
        standIn->texts << ExchangeString;
        if (standIn->act)
            standIn->act();
        QTimer::singleShot(0, this, &QDialog::accept);
    }
};

} // namespace quenlar::test
