#pragma once
// Text, number and kana helpers. Byte counts follow the CP932 rule: a
// character counts 1 when it is ASCII or half-width katakana, else 2.

#include <QMetaType>
#include <QString>

namespace quenlar {

// The record attached to an item of a combo box, list box or menu.
struct TPMeisyoData {
    int id = 0;
    QString key;
    QString name;
};

// Characters and bytes
int CharCount(const QString &text);
QString MbcsCopy(const QString &text, int start, int count);
QString CutToBytes(const QString &text, int maxBytes);
QString RightText(const QString &text, int n);
QString RepeatText(const QString &text, int n);
QString ReplaceAll(const QString &text, const QString &oldText, const QString &newText);
QString FirstLine(const QString &text);
bool IsAllDigits(const QString &text);
QString DigitsOnly(const QString &text);
QString DigitsOnlyOrZero(const QString &text);

// Numbers
QString PadNumber(qint64 number, const QString &pad, int width);
QString FormatThousands(qint64 number, bool showZero);
int StrToScaledInt(const QString &text, int factor);

// Mapping flags of LCMapText, with the values the settings and callers use.
enum LCMapFlag : unsigned {
    LCMAP_LOWERCASE = 0x00000100,
    LCMAP_UPPERCASE = 0x00000200,
    LCMAP_HIRAGANA = 0x00100000,
    LCMAP_KATAKANA = 0x00200000,
    LCMAP_HALFWIDTH = 0x00400000,
    LCMAP_FULLWIDTH = 0x00800000,
};

// Conversions of text
QString ToFullWidth(const QString &text);
QString LCMapText(const QString &text, unsigned flags);
QString KeyToKana(int virtualKey);

// Fonts and words
QString FontNameList(int kind);
QString SpokenCheckText(bool flag);

} // namespace quenlar

Q_DECLARE_METATYPE(quenlar::TPMeisyoData)
