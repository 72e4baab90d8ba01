#pragma once
// The data-print text: how the data table lists one patient's fields on
// paper (MEMO1 of the settings row '印刷設定' / 'データプリント'). Section
// "[印刷基本]" holds the paper and the page lengths, then one block "[n]"
// per grid (1 patients, 2 chief complaints, 3 treatments) of field=name
// lines in print order, ended by "[END]". The settings window
// (Tdatainsatu_setF) edits it through this class; no widgets here.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenlar {

struct DataPrintField {
    QString field;   // the column
    QString name;    // what the listing calls it
    bool operator==(const DataPrintField &other) const = default;
};
using DataPrintBlocks = QList<QList<DataPrintField>>;   // element n-1 for grid n

namespace dataprint {
constexpr int kGridCount = 3;
inline const QString Paper = QStringLiteral("用紙サイズ");
inline const QString Title = QStringLiteral("タイトル");
inline const QString NotANumber = QStringLiteral("は数値で入力してください。");
inline const QString NoChecks = QStringLiteral("チェックが１件もありません");
// The nine layout keys after 用紙サイズ, in the order they are written.
const QStringList &layoutKeys();
// Every layout key but タイトル is a length in millimetres.
bool isLengthKey(const QString &key);
// A length as "%0.2f" ("3" -> "3.00", "１２.５" -> "12.50"); nothing when it is no number.
std::optional<QString> normaliseLength(const QString &text);
} // namespace dataprint

class DataPrintSettings {
public:
    explicit DataPrintSettings(const QString &text = QString());

    // The text held now (what an export writes).
    const QString &text() const { return m_text; }
    // 用紙サイズ, "A4" when missing.
    QString paper() const;
    // A layout value of "印刷基本": "0.00" for a missing length, empty for a missing title.
    QString layoutValue(const QString &key) const;
    // The lines of block n (1 to 3).
    QList<DataPrintField> block(int n) const;
    bool isEmpty() const { return m_text.isEmpty(); }

    // The check boxes were changed: the text becomes the blocks of the
    // checked fields alone, in selection order (the layout values stay in
    // their inputs and are written again when saving).
    void setChecked(const DataPrintBlocks &checked);
    // Block n in a new order, rewritten in place.
    void setBlock(int n, const QList<DataPrintField> &rows);

    // The blocks "[n]" ... "[END]" of the grids with fields, joined by CR LF.
    static QString blocksText(const DataPrintBlocks &blocks);
    // The stored text: "[印刷基本]", 用紙サイズ, the nine layout lines in
    // order (lengths normalised), then the blocks. Nothing when a length is
    // no number; *badKey names it.
    static std::optional<QString> savedText(const QString &paper, const QMap<QString, QString> &values,
                                            const DataPrintBlocks &blocks, QString *badKey = nullptr);

private:
    QString m_text;
};

} // namespace quenlar
