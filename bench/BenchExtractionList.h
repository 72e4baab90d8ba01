#pragma once
// The benches' result list of treatments, opened as the program opens it
// (in a call of its own) and painted once; gives the rows of its first grid.

#include "core/data/FormRequests.h"
#include "core/widgets/SpokenGrid.h"
#include "records/extraction/ExtractionListWindow.h"

#include <memory>

namespace quenlar::bench {

inline int showTreatmentResultList()
{
    FormCall call(QStringLiteral("[設定]\r\ngindex=3\r\n対象=施術\r\n命令=抽出"));
    std::unique_ptr<TM_TyusyutuItiranF> window;
    {
        FormCallScope scope(call);
        window = std::make_unique<TM_TyusyutuItiranF>();
    }
    window->resize(1200, 800);
    window->show();
    window->grab(); // paints the first screen
    return window->grid(1)->recordCount();
}

} // namespace quenlar::bench
