#include "records/extraction/PhoneSearch.h"

namespace quenlar {

bool isPhoneField(const QString &field)
{
    return field.contains(QStringLiteral("tel"), Qt::CaseInsensitive);
}

QString asciiPhoneSql(const QString &expression)
{
    // What ToAsciiForms makes of a typed word, made of the stored one.
    static const QString wide = QStringLiteral("０１２３４５６７８９－（）＋＃＊");
    QString sql = expression;
    for (const QChar c : wide)
        sql = QStringLiteral("REPLACE(") + sql + QStringLiteral(", '") + c + QStringLiteral("', '")
              + QChar(char16_t(c.unicode() - 0xFEE0)) + QStringLiteral("')");
    return sql;
}

} // namespace quenlar
