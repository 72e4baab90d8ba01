/*
 * Turns text into what the speech service should say, replacing key names and registered Latin
 * words with their katakana readings. SpokenKeyNames rewrites key combinations in two regex passes
 * and reads each part through keyReading. WithReadings runs it first, turns tabs into pauses, then
 * replaces each registered word wherever it stands whole. The word table is one mutable static
 * shared by SetSpokenReading and WithReadings, while key names and letter readings are fixed.
 */
#include "core/speech/SpokenReadings.h"

#include <QHash>
#include <QRegularExpression>

namespace quenlar {

namespace {

// A function-local static, built on first use; SetSpokenReading changes it for the rest of the
// run, and every later WithReadings sees the change.
QHash<QString, QString> &readings()
{
    static QHash<QString, QString> words{
        {QStringLiteral("OK"), QStringLiteral("オーケー")},
        {QStringLiteral("ID"), QStringLiteral("アイディー")},
    };
    return words;
}

// Reads one key name without regard to case: a named key from the table, an F key as the reading
// of the letter F followed by its digits ("F3" gives エフ3), a single Latin letter by its reading,
// and anything else unchanged.
QString keyReading(const QString &key)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("ctrl"), QStringLiteral("コントロール")},
        {QStringLiteral("shift"), QStringLiteral("シフト")},
        {QStringLiteral("alt"), QStringLiteral("オルト")},
        {QStringLiteral("tab"), QStringLiteral("タブ")},
        {QStringLiteral("enter"), QStringLiteral("エンター")},
        {QStringLiteral("return"), QStringLiteral("エンター")},
        {QStringLiteral("esc"), QStringLiteral("エスケープ")},
        {QStringLiteral("space"), QStringLiteral("スペース")},
        {QStringLiteral("del"), QStringLiteral("デリート")},
        {QStringLiteral("delete"), QStringLiteral("デリート")},
        {QStringLiteral("ins"), QStringLiteral("インサート")},
        {QStringLiteral("insert"), QStringLiteral("インサート")},
        {QStringLiteral("home"), QStringLiteral("ホーム")},
        {QStringLiteral("end"), QStringLiteral("エンド")},
        {QStringLiteral("pgup"), QStringLiteral("ページアップ")},
        {QStringLiteral("pgdn"), QStringLiteral("ページダウン")},
        {QStringLiteral("pageup"), QStringLiteral("ページアップ")},
        {QStringLiteral("pagedown"), QStringLiteral("ページダウン")},
        {QStringLiteral("backspace"), QStringLiteral("バックスペース")},
        {QStringLiteral("up"), QStringLiteral("上")},
        {QStringLiteral("down"), QStringLiteral("下")},
        {QStringLiteral("left"), QStringLiteral("左")},
        {QStringLiteral("right"), QStringLiteral("右")},
    };
    static const QString letters[] = {
        QStringLiteral("エー"), QStringLiteral("ビー"), QStringLiteral("シー"), QStringLiteral("ディー"),
        QStringLiteral("イー"), QStringLiteral("エフ"), QStringLiteral("ジー"), QStringLiteral("エイチ"),
        QStringLiteral("アイ"), QStringLiteral("ジェー"), QStringLiteral("ケー"), QStringLiteral("エル"),
        QStringLiteral("エム"), QStringLiteral("エヌ"), QStringLiteral("オー"), QStringLiteral("ピー"),
        QStringLiteral("キュー"), QStringLiteral("アール"), QStringLiteral("エス"), QStringLiteral("ティー"),
        QStringLiteral("ユー"), QStringLiteral("ブイ"), QStringLiteral("ダブリュー"), QStringLiteral("エックス"),
        QStringLiteral("ワイ"), QStringLiteral("ゼット")};
    const QString lower = key.toLower();
    if (const auto it = names.constFind(lower); it != names.constEnd())
        return it.value();
    // toInt() > 0 rejects an "f" followed by non-digits or by zero, so such a name falls through
    // and comes back as written.
    if (lower.size() >= 2 && lower.at(0) == u'f' && lower.mid(1).toInt() > 0)
        return letters[5] + key.mid(1);
    // The uppercase letter minus 'A' indexes letters, so "a" and "A" both give index 0.
    if (key.size() == 1 && key.at(0).isLetter() && key.at(0).toLatin1() != 0)
        return letters[key.at(0).toUpper().toLatin1() - 'A'];
    return key; // a digit
}

} // namespace

QString SpokenKeyNames(const QString &text)
{
    // Modifiers joined by "+", then one key; a lone letter or digit only after a modifier.
    static const QRegularExpression key(
        QStringLiteral("(?<![A-Za-z0-9])((?:(?:Ctrl|CTRL|Shift|SHIFT|Alt|ALT)\\+)*)"
                       "(Tab|TAB|Enter|ENTER|Return|Esc|ESC|Space|SPACE|Delete|Del|DEL|Insert|Ins|INS|Home|HOME|End|END|"
                       "PgUp|PgDn|PageUp|PageDown|BackSpace|Backspace|Up|Down|Left|Right|F[1-9][0-2]?|[A-Z0-9])"
                       "(?![A-Za-z0-9])"));
    QString out;
    qsizetype from = 0;
    for (auto it = key.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString modifiers = m.captured(1);
        const QString name = m.captured(2);
        // A one-character key is a lone letter or digit; without a modifier it is left as written,
        // so a plain "A" or "3" in a sentence is not read as a key.
        const bool lone = name.size() == 1;
        if (lone && modifiers.isEmpty())
            continue;
        out += text.mid(from, m.capturedStart() - from);
        // The plus signs are dropped and the readings run together, so "Ctrl+Shift+F5" becomes
        // three readings in a row.
        for (const QString &part : modifiers.split(u'+', Qt::SkipEmptyParts))
            out += keyReading(part);
        out += keyReading(name);
        from = m.capturedEnd();
    }
    // Copies the tail after the last match unchanged, or the whole text when nothing matched.
    out += text.mid(from);
    // A modifier before a key named in Japanese ("Ctrl+上矢印キー").
    static const QRegularExpression modifier(
        QStringLiteral("(?<![A-Za-z0-9])(Ctrl|CTRL|Shift|SHIFT|Alt|ALT)\\+(?=[^\\x00-\\x7f])"));
    QString joined;
    from = 0;
    // Runs on the first pass's output, so only a modifier still standing before a non-ASCII
    // character is read here, and its plus sign is dropped.
    for (auto it = modifier.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        joined += out.mid(from, m.capturedStart() - from) + keyReading(m.captured(1));
        from = m.capturedEnd();
    }
    return joined + out.mid(from);
}

void SetSpokenReading(const QString &word, const QString &reading)
{
    // An empty word is ignored.
    if (word.isEmpty())
        return;
    if (reading.isEmpty())
        readings().remove(word);
    else
        readings().insert(word, reading);
}

QString WithReadings(const QString &text)
{
    // Key names go first, so the word table sees their readings rather than the Latin key names.
    QString out = SpokenKeyNames(text);
    // A tab between a caption and its shortcut is a pause.
    out.replace(u'\t', QStringLiteral("　"));
    for (auto it = readings().constBegin(); it != readings().constEnd(); ++it) {
        const QString &word = it.key();
        qsizetype at = 0;
        // Scans left to right from at; each replacement moves at past the inserted reading, so the
        // reading itself is never searched again.
        while ((at = out.indexOf(word, at)) >= 0) {
            const qsizetype end = at + word.size();
            auto latin = [](QChar c) { return c.toLatin1() != 0 && c.isLetterOrNumber(); };
            // Whole means each neighbour is a text edge or not a Latin-1 letter or digit: "OK。" is
            // replaced, "OKAY" is not, and a Japanese character next to the word counts as a
            // boundary.
            const bool whole = (at == 0 || !latin(out.at(at - 1))) && (end >= out.size() || !latin(out.at(end)));
            if (!whole) {
                at = end;
                continue;
            }
            out.replace(at, word.size(), it.value());
            at += it.value().size();
        }
    }
    return out;
}

} // namespace quenlar
