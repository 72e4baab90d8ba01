#pragma once
// What the designer's live preview composed of each text control and of
// the sender block, kept between redraws: a move of one control composes
// that control again and takes the others' drawings as they were. A
// drawing is found by everything it is made from (the control or block as
// read, where it is drawn, the text it prints, where its column must end,
// the paper), so a change of the record data, of the paper or of a control
// that shortens another's column finds nothing kept and composes afresh.

#include "platform/print/PrintDocument.h"
#include "printing/definitions/PrintDefinition.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>

namespace quenlar {

struct ControlDrawingKey {
    ControlRecord control;
    QPoint origin;       // where it is drawn: cell, footer and detail margin applied
    QString text;        // what it prints: the record's value or its own text
    int columnEnd = 0;   // a vertical column: where it must end
    bool postcard = false;

    bool operator==(const ControlDrawingKey &) const = default;
};

struct SenderDrawingKey {
    SenderBlock sender;
    QPoint origin;       // the cell's
    QString senderMemo;  // the sender row's texts
    int areaBottom = 0;  // where its columns must end
    bool postcard = false;

    bool operator==(const SenderDrawingKey &) const = default;
};

size_t qHash(const ControlDrawingKey &key, size_t seed = 0);
size_t qHash(const SenderDrawingKey &key, size_t seed = 0);

class ComposedDrawings
{
public:
    // A composition begins: drawings the last two compositions did not
    // use are let go, so a layout edited for long keeps no more than two.
    void beginCompose();
    // The drawing kept for a key, or nothing.
    const QList<DrawOp> *find(const ControlDrawingKey &key) { return take(m_controls, key); }
    const QList<DrawOp> *find(const SenderDrawingKey &key) { return take(m_senders, key); }
    void keep(const ControlDrawingKey &key, QList<DrawOp> ops) { m_controls.now.insert(key, std::move(ops)); }
    void keep(const SenderDrawingKey &key, QList<DrawOp> ops) { m_senders.now.insert(key, std::move(ops)); }

private:
    template <typename Key>
    struct Generations {
        QHash<Key, QList<DrawOp>> now;
        QHash<Key, QList<DrawOp>> before;
    };

    template <typename Key>
    static const QList<DrawOp> *take(Generations<Key> &kept, const Key &key)
    {
        if (const auto it = kept.now.constFind(key); it != kept.now.cend())
            return &it.value();
        const auto old = kept.before.find(key);
        if (old == kept.before.end())
            return nullptr;
        const auto moved = kept.now.insert(key, std::move(old.value()));
        kept.before.erase(old);
        return &moved.value();
    }

    Generations<ControlDrawingKey> m_controls;
    Generations<SenderDrawingKey> m_senders;
};

} // namespace quenlar
