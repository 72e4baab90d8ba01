/*
 * Asks the operator for input widths and stores them in this computer's settings text. The width
 * dialog is titled by the field's family and the answer is checked against the least width. The
 * width is applied to the control when asked, then written into the field's comma list at the
 * current enlargement level, and kihon's copy of the width block is rebuilt.
 */
#include "core/widgets/InputWidths.h"

#include "core/data/SettingsRows.h"

#include "core/data/DataModule.h"
#include "core/data/ComputerSettings.h"
#include "core/data/StartupRecord.h"
#include "core/data/FormRequests.h"
#include "core/helpers/ParamText.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace quenlar {

namespace {

const QString kWidthSection = QStringLiteral("入力用");
// Eight widths, one per enlargement level, used when a width key has no list yet.
const QString kDefaultWidths = QStringLiteral("60,60,60,60,60,60,60,60");
// Matches the dialog's minimum.
constexpr int kSmallestWidth = 30;

} // namespace

QString InputWidthCaption(const QString &field, const QString &caption)
{
    static const QList<QPair<QString, QString>> families = {
        {QStringLiteral("koumoku"), QStringLiteral("項目")}, {QStringLiteral("num"), QStringLiteral("数値")},
        {QStringLiteral("gikoku"), QStringLiteral("時刻")},  {QStringLiteral("tel"), QStringLiteral("電話番号")},
        {QStringLiteral("jyusyo"), QStringLiteral("住所")},
    };
    // The first family whose key occurs anywhere in the field name wins, so order matters:
    // "numtel" gives 数値, "tel2" gives 電話番号.
    for (const auto &family : families) {
        if (field.contains(family.first))
            return family.second;
    }
    return caption;
}

QString SetInputWidthInText(const QString &memo2, const QString &field, int width, int level)
{
    QString text = memo2;
    const QString key = TAD4::widthKeyOfField(field);
    // The list is read with the eight defaults when missing, so the first stored width leaves the
    // other levels at 60.
    const QString list = GetSectionValue(text, kWidthSection, key, kDefaultWidths);
    SetSectionValue(text, kWidthSection, key, SetListItem(list, QStringLiteral(","), QString::number(width), level));
    return text;
}

bool controlWidthinput(const QString &caption, const QString &currentText, int &output)
{
    const std::optional<QString> answer = quenlar::openRequest(quenlar::InputParams{.formCaption = StripLineBreaks(caption),
                                                                   .labelCaption = StripLineBreaks(caption),
                                                                   .text = StripLineBreaks(currentText),
                                                                   .type = QStringLiteral("文字"),
                                                                   .ime = true,
                                                                   .max = 30});
    if (!answer)
        return false;
    // The answer goes through StrToIntSafe; a cancelled dialog leaves output untouched.
    output = StrToIntSafe(*answer);
    return true;
}

bool Cinputwidthhenko1(QWidget *control, int currentWidth, const QString &field, const QString &caption,
                       bool apply, int &output)
{
    const QString title = StripLineBreaks(quenlar::InputWidthCaption(field, caption));
    const std::optional<QString> answer = quenlar::openRequest(quenlar::InputParams{.formCaption = title + QStringLiteral("の幅設定"),
                                                                   .labelCaption = title,
                                                                   .text = QString::number(currentWidth),
                                                                   .type = QStringLiteral("数値"),
                                                                   .controlW = 150,
                                                                   .min = 30});
    if (!answer)
        return false;
    const int width = StrToIntSafe(*answer);
    // The dialog has no upper bound, so it lets a width below the least
    // through; such a width would make the control vanish.
    if (width < kSmallestWidth)
        return false;
    // output is set only once the width has passed, so a refused width leaves it as the caller
    // gave it.
    output = width;

    // Only edits, combo boxes and memos are resized, and their height is kept.
    if (apply && control
        && (qobject_cast<QLineEdit *>(control) || qobject_cast<QComboBox *>(control)
            || qobject_cast<QPlainTextEdit *>(control) || qobject_cast<QTextEdit *>(control)))
        control->resize(width, control->height());

    // Without AD4 the width is applied but not stored.
    if (!AD4)
        return true;
    const QString memo2 = SettingsRows::current().ownText(QStringLiteral("memo2"));
    const QString changed = quenlar::SetInputWidthInText(memo2, field, width, kihon.enlargementLevel);
    SetTWrite(QStringLiteral("MEMO2"), QStringLiteral("定義設定"), DBSeti.computerSettingName, QString(), QString(),
              QString(), changed, QString(), 0);
    // kihon's width text is rebuilt from the changed text under the heading [入力幅].
    kihon.inputWidthsText = QStringLiteral("[入力幅]\r\n") + GetSectionBlock(changed, kWidthSection,
                                                                               QStringLiteral("[]"));
    return true;
}

} // namespace quenlar
