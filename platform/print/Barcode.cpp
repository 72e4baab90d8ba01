/*
 * Builds EAN-13 and EAN-8 module strings. dataDigits picks and checks the data digits,
 * EanCheckDigit computes the check digit, and EncodeEanModules joins the guard patterns with each
 * digit's seven-module pattern from the three code tables. For EAN-13 the left half takes table A
 * or B by the parity row of the first digit.
 */
#include "platform/print/Barcode.h"

namespace quenlar {

namespace {

// Seven-module patterns indexed by digit: A and B serve the left half, C the right half.
const char *const kCodeA[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                "0110001", "0101111", "0111011", "0110111", "0001011"};
const char *const kCodeB[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                "0111001", "0000101", "0010001", "0001001", "0010111"};
const char *const kCodeC[10] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                                "1001110", "1010000", "1000100", "1001000", "1110100"};
// Parity of the six left digits of EAN-13 by the first digit (A or B).
const char *const kParity[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                 "ABBAAB", "ABBBAB", "ABABAB", "ABABBA", "ABBABA"};

bool dataDigits(const QString &digits, QString &data, QString *error)
{
    // More than 8 characters takes 12 data digits, otherwise 7. "49012345" gives "4901234": its
    // own last digit is dropped and computed again.
    const int need = digits.size() > 8 ? 12 : 7;
    data = digits.left(need);
    // Fewer digits than needed fail here, as does any non-digit below.
    bool ok = data.size() == need;
    for (QChar c : data)
        ok = ok && c >= u'0' && c <= u'9';
    if (!ok && error)
        *error = QStringLiteral("'%1' は正しいバーコードの数字ではありません。").arg(digits);
    return ok;
}

} // namespace

int EanCheckDigit(const QString &data)
{
    int sum = 0;
    for (int i = 0; i < data.size(); ++i) {
        // Weights start at 3 on the rightmost digit. For "4901234": 4·3+3+2·3+1+0·3+9+4·3 = 43, so
        // the check digit is 7.
        const int digit = data.at(data.size() - 1 - i).unicode() - u'0';
        sum += digit * (i % 2 == 0 ? 3 : 1);
    }
    // The outer % 10 turns a sum that is a multiple of 10 into 0 rather than 10.
    return (10 - sum % 10) % 10;
}

QString EanDigitsWithCheck(const QString &digits)
{
    QString data;
    if (!dataDigits(digits, data, nullptr))
        return QString();
    return data + QString::number(EanCheckDigit(data));
}

QString EncodeEanModules(const QString &digits, QString *error)
{
    QString data;
    if (!dataDigits(digits, data, error))
        return QString();
    const QString code = data + QString::number(EanCheckDigit(data));
    auto d = [&code](int i) { return code.at(i).unicode() - u'0'; };
    QString m = QStringLiteral("101");
    if (code.size() == 13) {
        // The first digit gets no bars of its own; it is carried by which of A and B the six left
        // digits use.
        const char *parity = kParity[d(0)];
        for (int i = 1; i <= 6; ++i)
            m += QLatin1String(parity[i - 1] == 'A' ? kCodeA[d(i)] : kCodeB[d(i)]);
        m += QStringLiteral("01010");
        for (int i = 7; i <= 12; ++i)
            m += QLatin1String(kCodeC[d(i)]);
    } else {
        // EAN-8 draws all four left digits from table A.
        for (int i = 0; i < 4; ++i)
            m += QLatin1String(kCodeA[d(i)]);
        m += QStringLiteral("01010");
        for (int i = 4; i < 8; ++i)
            m += QLatin1String(kCodeC[d(i)]);
    }
    // The end guard followed by one light module, which makes 96 modules for EAN-13 and 68 for
    // EAN-8.
    m += QStringLiteral("1010");
    return m;
}

} // namespace quenlar
