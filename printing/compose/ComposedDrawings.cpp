/*
 * Hashes the two drawing keys and, at each composition, moves the kept drawings into an older
 * generation, so a drawing survives only while one of the last two compositions uses it.
 */
#include "printing/compose/ComposedDrawings.h"

namespace quenlar {

size_t qHash(const ControlDrawingKey &key, size_t seed)
{
    // Equal keys hash alike; equality compares every part.
    return qHashMulti(seed, key.control.name, key.control.left, key.control.top, key.origin.x(), key.origin.y(),
                      key.text, key.columnEnd);
}

size_t qHash(const SenderDrawingKey &key, size_t seed)
{
    // Only some parts of each key are hashed; keys that differ elsewhere share a bucket and
    // operator== tells them apart.
    return qHashMulti(seed, key.sender.baseLeft, key.sender.baseTop, key.origin.x(), key.origin.y(), key.senderMemo,
                      key.areaBottom);
}

void ComposedDrawings::beginCompose()
{
    // Moving now into before drops the drawings that were still in before, which are those the
    // last composition never asked for.
    m_controls.before = std::move(m_controls.now);
    m_controls.now.clear();
    m_senders.before = std::move(m_senders.now);
    m_senders.now.clear();
}

} // namespace quenlar
