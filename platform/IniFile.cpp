/*
 * Keeps an INI file as its list of raw lines and answers each query by scanning them, so comments,
 * blank lines and key spellings survive a save. Section and key names compare without case, and a
 * section runs from its header to the next header line. Writes edit m_lines in place; nothing
 * reaches disk until save joins the lines with CRLF. The constructor resolves the path without
 * regard to case and then calls load.
 */
#include "platform/IniFile.h"

#include "platform/Paths.h"
#include "platform/TextCodec.h"

#include <QFileInfo>

namespace quenlar {

namespace {

bool isBlank(QChar ch) { return ch == u' ' || ch == u'\t'; }

// Only spaces and tabs are trimmed; the result is a view into the line, not a copy.
QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// True for a "[name]" line; name gets what stands between the brackets.
bool sectionNameOf(const QString &line, QString *name = nullptr)
{
    // Text after "]" is ignored: "[Main] ; note" gives "Main", and "[]" gives an empty name.
    const QStringView t = trimBlanks(line);
    if (t.size() < 2 || t.front() != u'[')
        return false;
    const qsizetype close = t.indexOf(u']');
    if (close < 0)
        return false;
    if (name)
        *name = trimBlanks(t.mid(1, close - 1)).toString();
    return true;
}

bool isComment(QStringView trimmed)
{
    return trimmed.startsWith(u';') || trimmed.startsWith(u'#');
}

// Splits "key=value"; false for lines that hold no key.
bool splitKeyLine(const QString &line, QString *key, QString *value)
{
    const QStringView t = trimBlanks(line);
    // Blank lines, comments and headers hold no key; eq <= 0 also rejects a line that starts with
    // "=".
    if (t.isEmpty() || isComment(t) || t.front() == u'[')
        return false;
    const qsizetype eq = t.indexOf(u'=');
    if (eq <= 0)
        return false;
    *key = trimBlanks(t.left(eq)).toString();
    // Example: "k = 'a b'" gives value a b; mismatched quotes such as "a' are kept as they stand.
    QStringView v = trimBlanks(t.mid(eq + 1));
    // A value in matching quotes is read without them.
    if (v.size() >= 2 && ((v.front() == u'"' && v.back() == u'"') || (v.front() == u'\'' && v.back() == u'\'')))
        v = v.mid(1, v.size() - 2);
    *value = v.toString();
    return !key->isEmpty();
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Stripping CR and LF keeps a written key or value from splitting into extra lines.
QString oneLine(const QString &value)
{
    QString result = value;
    result.remove(QLatin1Char('\r'));
    result.remove(QLatin1Char('\n'));
    return result;
}

} // namespace

IniFile::IniFile(const QString &path)
    : m_path(resolvePathNoCase(path))
{
    load();
}

bool IniFile::load()
{
    m_lines.clear();
    // A missing file or an empty path counts as an empty document and returns true; only a read
    // failure returns false, leaving no lines.
    if (m_path.isEmpty() || !QFileInfo::exists(m_path))
        return true;
    bool ok = false;
    const QString text = readSystemTextFile(m_path, &ok);
    if (!ok)
        return false;
    setText(text);
    return true;
}

void IniFile::setText(const QString &text)
{
    m_lines = splitTextLines(text);
}

bool IniFile::save() const
{
    if (m_path.isEmpty())
        return false;
    QString text;
    for (const QString &line : m_lines)
        text += line + QStringLiteral("\r\n");
    return writeSystemTextFile(m_path, text);
}

int IniFile::sectionLine(const QString &section) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        QString name;
        // When a section appears twice, the first header wins.
        if (sectionNameOf(m_lines.at(i), &name) && sameName(name, section))
            return i;
    }
    return -1;
}

int IniFile::sectionEnd(int headerLine) const
{
    int i = headerLine + 1;
    while (i < m_lines.size() && !sectionNameOf(m_lines.at(i)))
        ++i;
    return i;
}

int IniFile::keyLine(int headerLine, const QString &key) const
{
    const int end = sectionEnd(headerLine);
    QString k, v;
    // The first matching key in the section wins.
    for (int i = headerLine + 1; i < end; ++i) {
        if (splitKeyLine(m_lines.at(i), &k, &v) && sameName(k, key))
            return i;
    }
    return -1;
}

QString IniFile::value(const QString &section, const QString &key, bool *found) const
{
    if (found)
        *found = false;
    const int header = sectionLine(section);
    if (header < 0)
        return QString();
    const int line = keyLine(header, key);
    if (line < 0)
        return QString();
    QString k, v;
    splitKeyLine(m_lines.at(line), &k, &v);
    if (found)
        *found = true;
    return v;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const QString v = value(section, key);
    // An empty value and a missing key both give the default, so "key=" reads as defaultValue.
    return v.isEmpty() ? defaultValue : v;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QString newLine = oneLine(key) + QLatin1Char('=') + oneLine(value);
    int header = sectionLine(section);
    // A missing section is appended at the end of the file together with the new key.
    if (header < 0) {
        m_lines << QLatin1Char('[') + oneLine(section) + QLatin1Char(']');
        m_lines << newLine;
        return;
    }
    const int line = keyLine(header, key);
    if (line >= 0) {
        // Keep the key as the file spells it.
        QString k, v;
        splitKeyLine(m_lines.at(line), &k, &v);
        // The old key is re-read, trimmed, so its spelling stays, but any indentation or quotes of
        // the old line are lost.
        m_lines[line] = k + QLatin1Char('=') + oneLine(value);
        return;
    }
    // After the section's last non-blank line, so blank lines between
    // sections stay where they were.
    int insertAt = sectionEnd(header);
    // Example: header 0, "a=1" 1, blank 2, next header 3; sectionEnd gives 3, the blank line moves
    // it to 2, and the new key goes in at 2.
    while (insertAt > header + 1 && trimBlanks(m_lines.at(insertAt - 1)).isEmpty())
        --insertAt;
    m_lines.insert(insertAt, newLine);
}

bool IniFile::removeKey(const QString &section, const QString &key)
{
    const int header = sectionLine(section);
    if (header < 0)
        return false;
    const int line = keyLine(header, key);
    if (line < 0)
        return false;
    // Only the first matching line is removed; later duplicates stay.
    m_lines.removeAt(line);
    return true;
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (const QString &line : m_lines) {
        QString name;
        if (sectionNameOf(line, &name))
            names << name;
    }
    return names;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList names;
    const int header = sectionLine(section);
    if (header < 0)
        return names;
    const int end = sectionEnd(header);
    QString k, v;
    for (int i = header + 1; i < end; ++i) {
        // Keys come back in file order and spelling, duplicates included.
        if (splitKeyLine(m_lines.at(i), &k, &v))
            names << k;
    }
    return names;
}

} // namespace quenlar
