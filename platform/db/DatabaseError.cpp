#include "platform/db/DatabaseError.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <utility>

namespace quenlar {

namespace {

// Where the part of a PostgreSQL message that starts at `from` ends: at the
// line that opens the next part (DETAIL, CONTEXT, …) or at the end. A
// quoted value may hold line breaks of its own, so lines alone do not tell.
qsizetype partEnd(const QString &text, qsizetype from)
{
    static const QRegularExpression next(
        QStringLiteral("\\n(?:(?:DETAIL|HINT|CONTEXT|QUERY|STATEMENT|LOCATION|WHERE):  |LINE \\d+: |行 \\d+: )"));
    const QRegularExpressionMatch m = next.match(text, from);
    return m.hasMatch() ? m.capturedStart() : text.size();
}

// The text of the part that opens with `tag` (the primary message when
// `tag` is empty) becomes the mark.
void maskPart(QString &text, const QString &tag)
{
    qsizetype from = 0;
    if (tag.isEmpty()) {
        // After the severity, when there is one ("ロールバックしました:ERROR:  …").
        const QLatin1String error("ERROR:");
        const qsizetype at = text.indexOf(error);
        if (at >= 0 && at < partEnd(text, 0))
            from = at + error.size();
    } else {
        from = text.indexOf(u'\n' + tag);
        if (from < 0)
            return;
        from += tag.size() + 1;
    }
    while (from < text.size() && text.at(from) == u' ')
        ++from;
    const qsizetype end = partEnd(text, from);
    if (end > from)
        text.replace(from, end - from, kMaskedValue);
}

// "Key (namae1)=(山田太郎) already exists.": the columns stay, the values go.
// A value may hold parentheses, so it ends where the wording goes on (in
// English or in a server's Japanese).
void maskKeyValues(QString &text)
{
    static const QString tails[] = {QStringLiteral(") already exists"),  QStringLiteral(") is not present in"),
                                    QStringLiteral(") is still referenced from"), QStringLiteral(") conflicts with"),
                                    QStringLiteral(")はすでに"),        QStringLiteral(")はまだ"),
                                    QStringLiteral(")がありません")};
    const QLatin1String opening(")=(");
    qsizetype at = 0;
    while ((at = text.indexOf(opening, at)) >= 0) {
        const qsizetype start = at + opening.size();
        const qsizetype limit = partEnd(text, start);
        qsizetype end = -1;
        for (const QString &tail : tails) {
            const qsizetype found = text.indexOf(tail, start);
            if (found >= 0 && found < limit && (end < 0 || found < end))
                end = found;
        }
        if (end < 0)
            end = text.lastIndexOf(u')', limit - 1);
        if (end < start)
            end = limit;
        text.replace(start, end - start, kMaskedValue);
        at = start + kMaskedValue.size();
    }
}

// "Failing row contains (…).": the whole row goes.
void maskFailingRow(QString &text)
{
    static const std::pair<QString, QString> wordings[] = {
        {QStringLiteral("Failing row contains "), QStringLiteral(".")},
        {QStringLiteral("失敗した行は"), QStringLiteral("を含みます")},
    };
    for (const auto &[opening, closing] : wordings) {
        qsizetype at = 0;
        while ((at = text.indexOf(opening, at)) >= 0) {
            const qsizetype start = at + opening.size();
            qsizetype end = partEnd(text, start);
            if (QStringView(text).first(end).sliced(start).endsWith(closing))
                end -= closing.size();
            const QString mark = u'(' + kMaskedValue + u')';
            text.replace(start, end - start, mark);
            at = start + mark.size();
        }
    }
}

// A word before a double-quoted text that makes it a name, not a value.
bool namesSomething(QStringView before)
{
    static const QSet<QString> words = {
        QStringLiteral("constraint"), QStringLiteral("relation"),  QStringLiteral("column"),
        QStringLiteral("table"),      QStringLiteral("index"),     QStringLiteral("function"),
        QStringLiteral("type"),       QStringLiteral("schema"),    QStringLiteral("database"),
        QStringLiteral("role"),       QStringLiteral("user"),      QStringLiteral("sequence"),
        QStringLiteral("trigger"),    QStringLiteral("view"),      QStringLiteral("extension"),
        QStringLiteral("savepoint"),  QStringLiteral("cursor"),    QStringLiteral("operator"),
        QStringLiteral("domain"),     QStringLiteral("collation"), QStringLiteral("tablespace"),
        QStringLiteral("encoding"),   QStringLiteral("near"),
    };
    // A server that speaks Japanese puts the word first: 一意性制約"…", の列"…".
    static const QStringList endings = {
        QStringLiteral("制約"),       QStringLiteral("リレーション"), QStringLiteral("列"),
        QStringLiteral("テーブル"),   QStringLiteral("インデックス"), QStringLiteral("関数"),
        QStringLiteral("スキーマ"),   QStringLiteral("データベース"), QStringLiteral("ロール"),
        QStringLiteral("シーケンス"), QStringLiteral("トリガ"),       QStringLiteral("ビュー"),
    };
    qsizetype end = before.size();
    while (end > 0 && before.at(end - 1).isSpace())
        --end;
    qsizetype start = end;
    while (start > 0 && (before.at(start - 1).isLetter() || before.at(start - 1) == u'_'))
        --start;
    const QStringView word = before.mid(start, end - start);
    for (const QString &ending : endings) {
        if (word.endsWith(ending))
            return true;
    }
    return words.contains(word.toString().toLower());
}

// Texts in quotes: a literal in single quotes is a value; one in double
// quotes is a value unless a name is what the wording announces. A quote
// written twice stands for itself.
QString maskQuoted(const QString &text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar quote = text.at(i);
        if (quote != u'\'' && quote != u'"') {
            out += quote;
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < text.size()) {
            if (text.at(j) == quote) {
                if (j + 1 < text.size() && text.at(j + 1) == quote) {
                    j += 2;
                    continue;
                }
                break;
            }
            ++j;
        }
        out += quote;
        if (quote == u'"' && namesSomething(out.first(out.size() - 1)))
            out += QStringView(text).mid(i + 1, j - i - 1);
        else
            out += kMaskedValue;
        if (j < text.size())
            out += quote;
        i = j + 1;
    }
    return out;
}

} // namespace

QString loggableDatabaseMessage(const QString &engineMessage)
{
    QString text = engineMessage;
    // A trigger's own words may name anything the row holds; where it
    // raised them stays in the context.
    static const QRegularExpression raised(QStringLiteral("CONTEXT:  [^\\n]*(?: at | - )RAISE\\b"));
    if (text.contains(raised)) {
        maskPart(text, QString());
        maskPart(text, QStringLiteral("DETAIL:"));
        maskPart(text, QStringLiteral("HINT:"));
    }
    maskKeyValues(text);
    maskFailingRow(text);
    return maskQuoted(text);
}

QString operatorDatabaseMessage(const QString &engineMessage)
{
    if (engineMessage.contains(kServerNoAnswer))
        return kServerNoAnswer;
    const QString text = engineMessage.toLower();
    const auto any = [&text](std::initializer_list<const char *> parts) {
        for (const char *part : parts) {
            if (text.contains(QLatin1String(part)))
                return true;
        }
        return false;
    };
    if (any({"readonly", "read-only", "read only", "permission denied", "disk i/o", "disk is full", "disk full",
             "database or disk is full", "no space left", "unable to open database"}))
        return QStringLiteral("データベースに書き込めません。");
    if (any({"no such column", "no such table", "malformed", "not a database", "does not exist",
             "has no column", "schema"})
        || engineMessage.contains(QStringLiteral("列がありません")))
        return QStringLiteral("データベースが壊れているか、古い形式です。");
    if (any({"database is locked", "busy", "deadlock", "could not serialize"}))
        return QStringLiteral("データベースが他のパソコンで使用中です。もう一度操作してください。");
    if (any({"connect", "connection", "server closed", "timeout", "timed out", "no route", "refused"}))
        return QStringLiteral("データベースに接続できません。");
    return QStringLiteral("データベースの処理ができませんでした。");
}

} // namespace quenlar
