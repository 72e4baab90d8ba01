#pragma once
// The print control editor's logic (window kind "印刷コントロール", the
// window TInsatuControlF1 in ControlEditorWindow): the properties of each
// control type and how each is typed, the hand-over text from the designer,
// the values the inputs start with, what leaving an input makes of its text,
// and the answer the designer stores in its grid. No widgets, so tests call
// it directly.
//
// The hand-over and the answer are typed: their writer and reader stand
// side by side here, so the designer never builds or cuts them by hand.

#include "printing/definitions/PrintDefinition.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quenlar {

struct ControlEditAnswer;

// What the designer hands the editor.
struct ControlEditRequest {
    bool correcting = false;    // 編集: 訂正, else 新規作成
    QString type;               // 項目: the control type
    QString name;               // the control's title (タイトル)
    QList<DefinitionProperty> properties;   // the control's stored properties
    QString variables;          // 変数定義: comma items variable;label

    // The control as 決定 left it; nothing when the editor closed without.
    using Answer = ControlEditAnswer;
    static QString kindWord() { return QStringLiteral("印刷コントロール"); }

    QString toText() const;
    static ControlEditRequest fromText(const QString &text);
};

// What the editor answers: "0," + type + "," + name + ";" + properties.
struct ControlEditAnswer {
    QString type;
    QString name;
    QList<DefinitionProperty> properties;

    QString toText() const;
    // Nothing when the text is no answer (empty, or no "0," + type + "," + name + ";").
    static std::optional<ControlEditAnswer> fromText(const QString &text);
    // The designer's grid line of this control.
    DefinitionLine line(int number) const { return ControlLine(number, type, name, properties); }
};

enum class ControlInputKind { Text, Millimetres, Count, Choice };

struct ControlField {
    QString name;               // the property
    ControlInputKind kind = ControlInputKind::Text;
    QString text;               // an edit's text
    QStringList items;          // a choice's items as shown
    QStringList itemValues;     // what each item writes (the variable names of データ)
    int selected = -1;          // a choice's item; -1 none (a picture that is gone)
    QString keptValue;          // a choice's stored value when no item shows it
    int width = 80;             // the input's width in pixels
};

class ControlEditor {
public:
    // What the editor offers from outside: the faces (vertical ones carry
    // "@"; the window offers the faces that print Japanese) and the picture
    // files of the image folder.
    struct Sources {
        std::function<QStringList(bool vertical)> fonts;
        std::function<QStringList()> pictures;
    };

    ControlEditor(const ControlEditRequest &request, const Sources &sources);

    // The control types in table order, and the properties of one (empty for an unknown type).
    static const QStringList &controlTypes();
    static QStringList propertiesOf(const QString &type);
    static ControlInputKind inputKindOf(const QString &property);
    static bool isPictureType(const QString &type);
    // The picture files of a folder, by name: every file whose name holds ".jpg" or ".jpeg".
    static QStringList picturesIn(const QString &folder);

    const ControlEditRequest &request() const { return m_request; }
    QString caption() const;
    const QList<ControlField> &fields() const { return m_fields; }
    int indexOf(const QString &property) const;

    void setText(int field, const QString &text);
    void select(int field, int item);

    // What leaving an edit makes of its text: empty stays empty; タイトル and
    // 文字 lose their commas to "、"; a length that reads as a number takes
    // two decimals, one that does not goes back to the text held on entry;
    // counts stay as typed when they are digits alone, else go back to the
    // text held on entry. Also sets the field's text.
    QString leaveEdit(int field, const QString &textOnEntry);
    static QString formatOnLeave(ControlInputKind kind, const QString &property, const QString &text,
                                 const QString &textOnEntry);

    // The answer, or nothing with *refusal saying why (an empty required
    // edit, a picture outside the image folder).
    std::optional<ControlEditAnswer> answer(QString *refusal = nullptr) const;

private:
    ControlField makeField(const QString &property, const QString &value) const;

    ControlEditRequest m_request;
    Sources m_sources;
    QList<ControlField> m_fields;
};

namespace controledit {
inline const QString Missing = QStringLiteral("未入力があります。");
inline const QString PictureOutside = QStringLiteral("画像はimageフォルダーのファイルから選んでください。");
inline const QString Undefined = QStringLiteral("未定義");
} // namespace controledit

} // namespace quenlar
