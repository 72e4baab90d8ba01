#pragma once
// INI files of the system ("ver.ini", "severipset.ini", ...).
//
// Sections and keys are found without regard to letter case; every other
// line (comments, blank lines, lines we do not understand) is kept as it was
// when the file is written back. Read as UTF-8 when the bytes say so, else
// CP932; written as CP932 with CR LF (UTF-8 with a BOM when a value has no
// CP932 form), atomically. Values are taken verbatim: "\" and Japanese text
// need no escaping.

#include <QString>
#include <QStringList>

namespace quenlar {

class IniFile {
public:
    IniFile() = default;
    // Reads the file at once when it exists (the name is looked up without
    // regard to letter case).
    explicit IniFile(const QString &path);

    // Reads (again) from the file; false when it exists but cannot be read.
    // A missing file gives an empty INI and true.
    bool load();
    // Writes the lines back; false when the file cannot be written.
    bool save() const;

    QString path() const { return m_path; }

    // The value of a key; found tells whether the key is there at all.
    QString value(const QString &section, const QString &key, bool *found = nullptr) const;
    // The value, or defaultValue when the key is missing or its value empty.
    QString readString(const QString &section, const QString &key, const QString &defaultValue = QString()) const;
    // Sets a value, adding the section and key when needed. Line breaks in
    // the value are dropped (a value is one line).
    void writeString(const QString &section, const QString &key, const QString &value);
    // Removes a key; false when it was not there.
    bool removeKey(const QString &section, const QString &key);

    QStringList sections() const;
    QStringList keys(const QString &section) const;

    // The whole text as it would be written.
    QStringList lines() const { return m_lines; }
    void setText(const QString &text);

private:
    int sectionLine(const QString &section) const;     // index of "[section]", -1 when absent
    int sectionEnd(int headerLine) const;              // first line after the section
    int keyLine(int headerLine, const QString &key) const;

    QString m_path;
    QStringList m_lines;
};

} // namespace quenlar
