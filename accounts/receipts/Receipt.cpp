/*
 * Builds what the receipt prints need: the one-person receipt, the appointment receipts, and the
 * settings both read and write. Settings live in one ini file found in the program folder
 * regardless of letter case. Each write opens that file, changes one key, saves it at once and
 * returns whether the save worked. Every printed copy or row becomes one numbered PrintRecord
 * block of named variables, and the blocks are joined with CRLF into the record data.
 * ReceiptPrintJob then wraps that data either for the layout designer or for printing.
 */
#include "accounts/receipts/Receipt.h"

#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/TextHelpers.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "printing/definitions/PrintDefinition.h"
#include "printing/definitions/PrintRecordData.h"

#include <QDir>
#include <QFileInfo>

namespace quenlar::receipt {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kYes = QStringLiteral("する");
const QString kNo = QStringLiteral("しない");
const QString kDefaultsSection = QStringLiteral("設定");
const QString kYearKey = QStringLiteral("年度規定値");
const QString kAmountKey = QStringLiteral("金額規定値");
const QString kIssuerKey = QStringLiteral("経営企画室長名");
const QString kYenKey = QStringLiteral("\\を金額の前");

QString settingsPath(const QString &programFolder)
{
    // The file is looked up by name without regard to letter case.
    return findFileNoCase(programFolder, SettingsFileName);
}

bool writeSetting(const QString &programFolder, const QString &key, const QString &value)
{
    IniFile ini(settingsPath(programFolder));
    ini.writeString(SettingsSection, key, value);
    // Returns whether the save succeeded, so a failed write reaches the caller.
    return ini.save();
}

// The digits of a text as a number (0 when none, or too many to hold).
qint64 digitValue(const QString &text)
{
    const QString digits = DigitsOnly(text);
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    // If the conversion fails, as it does for no digits or more than fit in a qint64, the value is
    // 0.
    return ok ? value : 0;
}

QString block(int number, const QList<QPair<QString, QString>> &variables)
{
    PrintRecord record;
    record.variables = variables;
    // The number gives the block's position, starting at 1 in every caller.
    return WritePrintRecord(number, record);
}

} // namespace

// ---- "Quset.ini" --------------------------------------------------------------

ReceiptOptions ReadReceiptOptions(const QString &programFolder)
{
    const IniFile ini(settingsPath(programFolder));
    ReceiptOptions options;
    // A missing key counts as する, so the proviso default is on. Any other stored text turns it
    // off.
    options.provisoDefault = ini.readString(SettingsSection, ProvisoDefaultKey, kYes) == kYes;
    // A missing key counts as the era word, so era dates are the default. Any other stored text
    // means western dates.
    options.eraDate = ini.readString(SettingsSection, DateFormKey, EraDateWord) == EraDateWord;
    options.proviso = ini.readString(SettingsSection, ProvisoKey);
    return options;
}

bool WriteReceiptDateForm(const QString &programFolder, bool eraDate)
{
    return writeSetting(programFolder, DateFormKey, eraDate ? EraDateWord : WesternDateWord);
}

bool WriteProvisoDefault(const QString &programFolder, bool on)
{
    return writeSetting(programFolder, ProvisoDefaultKey, on ? kYes : kNo);
}

// ---- the receipt of one person -------------------------------------------------

QString ReceiptCaption(bool recordsTreatments)
{
    QString caption = QStringLiteral("領収書印刷 ");
    if (recordsTreatments)
        caption += QStringLiteral("印刷時記録する");
    return caption;
}

QString ReceiptDateText(int ymd, bool eraDate)
{
    return FormatYmd(ymd, eraDate ? QStringLiteral("元号日付") : QStringLiteral("年月日"));
}

int ReadReceiptDate(const QString &text)
{
    return DateInputToYmd(text);
}

QString KingakuText(const QString &amount)
{
    // Non-digits are dropped before formatting, so an amount with no digits prints as zero between
    // the backslash and the trailing dash.
    return u'\\' + FormatThousands(digitValue(amount), true) + u'-';
}

AmountCheck CheckAmount(const QString &amount)
{
    // An amount with no digits is Missing. Digits that add up to 0 (for example "000") are Zero,
    // and so are more digits than fit, because digitValue returns 0 for those.
    if (DigitsOnly(amount).isEmpty())
        return AmountCheck::Missing;
    // Asked whenever the receipt would read "\0-".
    return digitValue(amount) == 0 ? AmountCheck::Zero : AmountCheck::Ok;
}

QString NameValue(const QString &memoText)
{
    // Blank lines are dropped and the rest are joined with kLineSeparator, so the printed name
    // never has an empty line.
    QStringList lines;
    for (const QString &line : splitTextLines(memoText))
        if (!line.isEmpty())
            lines << line;
    return lines.join(kLineSeparator);
}

bool NameFits(const QString &memoText)
{
    QString text = memoText;
    // CRLF and a lone CR are both turned into LF before counting, so every kind of line break
    // counts once.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    // A break at the end already opens the next line.
    return text.count(u'\n') <= 1;
}

int ReceiptCount(Copies copies)
{
    // WithStub prints two copies. Every other value prints one.
    return copies == Copies::WithStub ? 2 : 1;
}

QString ReceiptRecordData(const ReceiptFields &fields, int count)
{
    // A date that cannot be read makes the month and day "0". The year comes from eraYearOf
    // whatever the date is.
    const QDate date = YmdToDate(ReadReceiptDate(fields.dateText));
    const QString nen = QString::number(eraYearOf(date));
    const QString tuki = date.isValid() ? QString::number(date.month()) : QStringLiteral("0");
    const QString hi = date.isValid() ? QString::number(date.day()) : QStringLiteral("0");
    QStringList blocks;
    // Each copy is an identical block, numbered 1 up to count.
    for (int k = 1; k <= count; ++k)
        blocks << block(k, {{QStringLiteral("namae1"), NameValue(fields.name)},
                            {QStringLiteral("insatubi"), fields.dateText},
                            {QStringLiteral("tadasi"), fields.proviso},
                            {QStringLiteral("kingaku"), KingakuText(fields.amount)},
                            {QStringLiteral("nen"), nen},
                            {QStringLiteral("tuki"), tuki},
                            {QStringLiteral("hi"), hi}});
    return blocks.join(kCrLf);
}

QString ProvisoList::message() const
{
    // An empty message means the list exists and has lines.
    if (!exists)
        return ProvisoListFile + QStringLiteral("ファイルがありません");
    if (lines.isEmpty())
        return QStringLiteral("但し書きリストのデータがありません");
    return QString();
}

ProvisoList ReadProvisoList(const QString &programFolder)
{
    ProvisoList list;
    const QString path = findFileNoCase(programFolder, ProvisoListFile);
    // Exists only when the path is a regular file. The lines are read with the system text codec.
    list.exists = QFileInfo(path).isFile();
    if (list.exists)
        list.lines = splitTextLines(readSystemTextFile(path));
    return list;
}

PrintJobHandOver ReceiptPrintJob(const PrintJobParameter &layout, const QString &layoutText,
                                 const QString &recordData, bool designer)
{
    PrintJobHandOver job;
    job.layout = layout;
    job.handOver = recordData;
    job.ok = true;
    // The designer receives the raw layout text, and ok stays true.
    if (designer) {
        job.windowKind = QStringLiteral("印刷設定");
        job.exchange = layoutText;
        return job;
    }
    PrintParameter parameter;
    parameter.kind = PrintKind;
    parameter.definition = layoutText;
    // ok is false when the definition lays out nothing to print.
    job.ok = LaysOutAnything(ReadPrintDefinition(layoutText));
    job.windowKind = QStringLiteral("印刷");
    job.exchange = WritePrintParameter(parameter);
    return job;
}

// ---- the appointment receipts ------------------------------------------------

AppointmentDefaults ReadAppointmentDefaults(const QString &memo2, const QString &s2)
{
    QString text = memo2;
    // S2 held "year,amount" on older rows; a new practice keeps its print
    // settings section there, which holds no defaults.
    if (text.isEmpty() && !s2.isEmpty() && !s2.startsWith(u'[')) {
        SetSectionValue(text, kDefaultsSection, kYearKey, GetCommaItem(s2, 1));
        SetSectionValue(text, kDefaultsSection, kAmountKey, GetCommaItem(s2, 2));
    }
    AppointmentDefaults d;
    d.year = GetSectionValue(text, kDefaultsSection, kYearKey);
    d.amount = GetSectionValue(text, kDefaultsSection, kAmountKey);
    d.issuer = GetSectionValue(text, kDefaultsSection, kIssuerKey);
    // True only when the stored value equals the second item. A missing key falls back to the
    // first item and so gives false.
    d.yenMark = GetSectionValue(text, kDefaultsSection, kYenKey, YenMarkItems().at(0)) == YenMarkItems().at(1);
    return d;
}

QString AppointmentDefaultsText(const AppointmentDefaults &d)
{
    // Line breaks are stripped from each value so it cannot spill past its own key line. The
    // section ends with [END].
    const QStringList lines = {u'[' + kDefaultsSection + u']',
                               kYearKey + u'=' + StripLineBreaks(d.year),
                               kAmountKey + u'=' + StripLineBreaks(d.amount),
                               kIssuerKey + u'=' + StripLineBreaks(d.issuer),
                               kYenKey + u'=' + YenMarkItems().at(d.yenMark ? 1 : 0),
                               QStringLiteral("[END]")};
    return lines.join(kCrLf);
}

QList<AppointmentReceipt> ReadAppointmentReceipts(const QString &parameterText)
{
    return AppointmentReceiptRequest::fromText(parameterText).items;
}

QString AppointmentAmountText(const QString &amount, bool yenMark)
{
    return (yenMark ? QStringLiteral("\\") : QString()) + amount;
}

bool FiscalYearInRange(const QString &text, int thisYear)
{
    const qint64 v = digitValue(text);
    // The receipt prints the year as typed before "年度分として", so an
    // era year of today's era is as good as a western one.
    const int eraYearNext = eraYearOf(QDate(thisYear, 12, 31)) + 1;
    // Accepts 1 up to one more than the era year at the end of thisYear, or western years from 28
    // up to thisYear + 1. A value with no digits, or too many to hold, is 0 and is rejected.
    return (1 <= v && v <= eraYearNext) || (28 <= v && v < thisYear + 2);
}

bool FiscalYearMissing(const QString &text)
{
    return DigitsOnly(text).isEmpty();
}

bool AmountInRange(const QString &text)
{
    const qint64 v = digitValue(text);
    // Accepts 1 to 2999, and 0 from an empty or overlong text is rejected.
    return 1 <= v && v < 3000;
}

QString AppointmentRecordData(const QList<AppointmentRow> &rows, const QString &issuer, const QString &year)
{
    QStringList blocks;
    // Rows become blocks 1, 2, 3 and so on, in the order given.
    for (int r = 0; r < rows.size(); ++r)
        blocks << block(r + 1, {{QStringLiteral("namae"), rows.at(r).name},
                                {QStringLiteral("hizuke"), rows.at(r).dateText},
                                // Printed the way every receipt writes an amount ("¥1,500-"),
                                // whatever the grid shows.
                                {QStringLiteral("kingaku"), KingakuText(rows.at(r).amountText)},
                                {QStringLiteral("tantomei"), issuer},
                                {QStringLiteral("nendo"), year}});
    return blocks.join(kCrLf);
}

QString AppointmentDefinitionText(const QString &memo1)
{
    // The appended 基本定義 section declares the variables nendo, kingaku, namae, hizuke and tantomei,
    // which are the same names AppointmentRecordData fills in.
    return memo1 + kCrLf + QStringLiteral("[基本定義]") + kCrLf
           + QStringLiteral("変数定義=nendo;年度,kingaku;金額,namae;名前,hizuke;日付,tantomei;経営企画室長名");
}

} // namespace quenlar::receipt
