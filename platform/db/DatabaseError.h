#pragma once
// The one error type of database work. Statements, transactions and backups
// throw it; the guard at the event entry shows its message.

#include <QString>
#include <stdexcept>

namespace quenlar {

class DatabaseError : public std::runtime_error
{
public:
    explicit DatabaseError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }

    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// What a statement ends with when the server let it wait past the answer
// deadline; said to the operator as it stands.
inline const QString kServerNoAnswer = QStringLiteral("サーバーが応答しません");

// A database error in the operator's words; the engine's own text (English,
// table and column names) goes to the log, never into a box or the speech.
QString operatorDatabaseMessage(const QString &engineMessage);

// The engine's text as it may go to the log: the values it quotes (a
// refused key, a failing row, a quoted literal, a trigger's own words) become
// kMaskedValue, so no patient's data reaches the log; the kind of error, its
// code and the names of constraints, tables and columns stay.
inline const QString kMaskedValue = QStringLiteral("***");
QString loggableDatabaseMessage(const QString &engineMessage);

// The prefix a failed write carries after its transaction was rolled back.
inline QString rolledBackMessage(const QString &engineMessage)
{
    return QStringLiteral("ロールバックしました:") + engineMessage;
}

} // namespace quenlar
