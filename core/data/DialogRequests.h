#pragma once
// What the core dialogs are handed and what they give back: the list picker
// ("選択リスト"), the check list ("チェックリスト"), the self-closing notice
// ("メッセージ") and the start-up password window ("パスワード"). Each
// request's text writer and reader stand side by side, for the menus that
// name a kind word and a parameter text.

#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

namespace quenlar {

// ---- the list picker ("選択リスト") -------------------------------------------
// The mode word says what is listed and what the answer holds:
//   単語リスト      the lines of "tango.txt"            -> text
//   但し書きリスト  the lines of "但し書き.txt"          -> text
//   選択ソート      items (one marked "現在の位置")       -> position
//   定義ソート      items and current (from 1)          -> position
//   予定施術        list 'clist2', tickedIds ticked     -> tickedIds
struct ListPickAnswer {
    QString text{};           // the chosen line
    int position = 0;         // the chosen position, from 1
    QList<int> tickedIds{};   // the ticked ids in list order (may be none)
    bool operator==(const ListPickAnswer &) const = default;
};

struct ListPickerRequest {
    QString mode{};
    QStringList items{};
    int current = 0;
    QList<int> tickedIds{};

    using Answer = ListPickAnswer;
    static QString kindWord() { return QStringLiteral("選択リスト"); }

    QString toText() const;
    static ListPickerRequest fromText(const QString &parameterText);
    bool operator==(const ListPickerRequest &) const = default;
};

// ---- the check list ("チェックリスト") ----------------------------------------
// Every entry of list 'clist1'; the answer is the ticked ids in grid order,
// none when every tick was removed (the field is emptied then).
struct CheckListRequest {
    QString caption{};
    QList<int> tickedIds{};

    using Answer = QList<int>;
    static QString kindWord() { return QStringLiteral("チェックリスト"); }

    QString toText() const;
    static CheckListRequest fromText(const QString &parameterText);
    bool operator==(const CheckListRequest &) const = default;
};

// ---- the self-closing notice ("メッセージ") -----------------------------------
// Shown and said; closes by itself after interval milliseconds (0: only OK
// or Esc close it). It answers nothing.
struct NoticeRequest {
    QString title{};
    int interval = 1000;

    using Answer = std::monostate;
    static QString kindWord() { return QStringLiteral("メッセージ"); }

    QString toText() const;
    // A missing interval is 1000, one below 0 or not a number counts as 0.
    static NoticeRequest fromText(const QString &parameterText);
    bool operator==(const NoticeRequest &) const = default;
};

// ---- the start-up password window ("パスワード") ------------------------------
// The current start-up password in its stored form (a hash); empty takes
// this computer's setting. The window stores what it sets itself and
// answers nothing.
struct StartupPasswordRequest {
    QString storedPassword{};

    using Answer = std::monostate;
    static QString kindWord() { return QStringLiteral("パスワード"); }

    QString toText() const { return storedPassword; }
    static StartupPasswordRequest fromText(const QString &parameterText) { return {parameterText}; }
    bool operator==(const StartupPasswordRequest &) const = default;
};

// Ids as the fields store them: "3,1,7"; and back, skipping what is no id.
QString idListText(const QList<int> &ids);
QList<int> idListOf(const QString &text);

} // namespace quenlar
