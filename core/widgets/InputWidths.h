#pragma once
// The operator's input widths: asking for a width with the input dialog and
// storing it per enlargement level in this computer's '定義設定' row
// (MEMO2, section "入力用", one comma list of eight widths per width key).

#include <QString>

class QWidget;

namespace quenlar {

// Asks for a value (type 文字) with caption as the window caption and label;
// with OK: output := the answer as a number, true.
bool controlWidthinput(const QString &caption, const QString &currentText, int &output);

// Asks the operator for a new input width of the field (at least 30). With
// OK: output := the width, true; with apply set and the control an edit,
// combo box or memo, its width changes at once; the width is stored for the
// current enlargement level and kihon's input widths text is renewed.
// Database errors pass on.
bool Cinputwidthhenko1(QWidget *control, int currentWidth, const QString &field, const QString &caption,
                       bool apply, int &output);

// The caption of the width dialog for a field: "項目", "数値", "時刻",
// "電話番号" or "住所" by the field's family, else the caption given.
QString InputWidthCaption(const QString &field, const QString &caption);
// The width text with item level of the field's "入力用" list set to width.
QString SetInputWidthInText(const QString &memo2, const QString &field, int width, int level);

} // namespace quenlar
