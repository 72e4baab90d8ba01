/*
 * Builds the texts a new practice's definitions start from, as CR LF lines in bracketed blocks. A
 * static table in defaultWindows holds five windows, each with a number, a title and its field
 * rows. Windows 1 and 5 splice the same address and telephone rows from addressFields between
 * their own rows. fieldLine renders one row as a "name=key=value,…" line, and
 * defaultDefinitionText writes one "[n]" block ending in "[END]" per window, then the title block
 * and the migration mark. defaultWidthText returns one fixed block of input widths.
 */
#include "core/data/DefaultDefinitions.h"

#include <QList>
#include <QStringList>

namespace quenlar {

namespace {

// One default field: its column, standard name and attributes.
struct DefaultField {
    // The column name, written before the first "=" of the field line; the loader keeps a field
    // only when this names a column of the window's table.
    const char *field;
    // Written under 規定; 名称 is written empty, so the title shown for the field falls back to this
    // one.
    const char *title;      // 規定
    bool shown;             // 表示: a column of the data grid
    bool ime;               // IME: Japanese input opens
    bool input;             // 入力: a control of the input form
    bool extraction;        // 抽出
    bool copy;              // ｺﾋﾟｰ: copied when adding with cell copy
    const char *control;    // co: E edit, N number, C choice, M memo, H check box
    // Written under 並び as "左", "中" or "右", which the reader maps to 1, 2 or 3.
    const char *alignment;  // 並び
    // Empty in every row except the three amounts of window 3, which carry "円".
    const char *unit;       // 単位
};

// One record window: number gives both its block header "[n]" and its "n=title" line in the title
// block; fields are written in list order.
struct DefaultWindow {
    int number;
    const char *title;
    QList<DefaultField> fields;
};

// The address and telephones of a patient and of a phone book entry.
QList<DefaultField> addressFields()
{
    // The same six rows go into windows 1 and 5, so a change here alters both the patient and the
    // phone-book definitions.
    return {
             {"postcode1", "郵便番号", false, false, true, true, false, "E", "左", ""},
             {"jyusyo1", "住所1", true, true, true, true, false, "E", "左", ""},
             {"jyusyo2", "住所2", false, true, true, true, false, "E", "左", ""},
             {"jyusyo3", "住所3", false, true, true, false, false, "E", "左", ""},
             {"tel1", "電話番号", true, false, true, true, false, "E", "左", ""},
             {"tel2", "携帯電話", true, false, true, true, false, "E", "左", ""},
    };
}

// Patients, chief complaints, treatments, appointments and the phone book
// as a small treatment practice keeps them.
const QList<DefaultWindow> &defaultWindows()
{
    // Built once on the first call and kept for the program's life, so the returned reference
    // stays valid. Windows are listed 1 to 5 in order, which matters because the title block is
    // read back by position, not by number.
    static const QList<DefaultWindow> windows = {
        {1, "患者",
         QList<DefaultField>{
             {"furigana1", "フリガナ", true, true, true, true, false, "E", "左", ""},
             {"namae1", "氏名", true, true, true, true, false, "E", "左", ""},
             {"slistn1", "敬称", false, false, true, false, false, "C", "左", ""},
             {"birthday1", "生年月日", true, false, true, true, false, "E", "中", ""},
             {"koumoku1", "性別", true, true, true, true, false, "E", "中", ""},
         } + addressFields() + QList<DefaultField>{
             {"tel3", "勤務先電話", false, false, true, false, false, "E", "左", ""},
             {"email1", "メールアドレス", false, false, true, false, false, "E", "左", ""},
             {"slistn6", "保険種別", false, false, true, true, false, "C", "左", ""},
             {"hoken", "保険証番号", false, false, true, true, false, "E", "左", ""},
             {"koumoku2", "職業", false, true, true, true, false, "E", "左", ""},
             {"koumoku3", "紹介者", false, true, true, true, false, "E", "左", ""},
             {"clist1", "症状", false, false, true, true, false, "E", "左", ""},
             {"kadouchk", "稼動", true, false, true, true, false, "H", "中", ""},
             {"memo1", "メモ", true, true, true, true, false, "M", "左", ""},
             {"memo2", "既往歴", false, true, true, true, false, "M", "左", ""},
         }},
        {2, "主訴",
         {
             {"timeline", "受付日", true, false, true, true, false, "E", "中", ""},
             {"koumoku1", "主訴", true, true, true, true, false, "E", "左", ""},
             {"koumoku2", "部位", true, true, true, true, false, "E", "左", ""},
             {"hizuke1", "発症日", false, false, true, true, false, "E", "中", ""},
             {"koumoku3", "原因", false, true, true, true, false, "E", "左", ""},
             {"clist1", "症状", true, false, true, true, false, "E", "左", ""},
             {"chk1", "治癒", true, false, true, true, false, "H", "中", ""},
             {"hizuke2", "治癒日", false, false, true, true, false, "E", "中", ""},
             {"memo1", "所見", true, true, true, true, false, "M", "左", ""},
             {"memo2", "経過", false, true, true, true, false, "M", "左", ""},
         }},
        {3, "施術",
         {
             {"timeline", "施術日", true, false, true, true, false, "E", "中", ""},
             {"gikoku1", "開始時刻", true, false, true, true, false, "N", "中", ""},
             {"gikoku2", "終了時刻", false, false, true, true, false, "N", "中", ""},
             {"mlista", "施術項目", true, false, true, true, true, "C", "左", ""},
             {"mlistb", "明細", true, false, true, true, true, "C", "左", ""},
             {"tanto", "担当", true, false, true, true, true, "C", "左", ""},
             {"num1", "施術料", true, false, true, true, true, "N", "右", "円"},
             {"num2", "物販", false, false, true, true, false, "N", "右", "円"},
             {"num3", "その他金額", false, false, true, true, false, "N", "右", "円"},
             {"koumoku1", "施術部位", true, true, true, true, true, "E", "左", ""},
             {"clist1", "症状", false, false, true, true, false, "E", "左", ""},
             {"memo1", "施術内容", true, true, true, true, false, "M", "左", ""},
             {"memo2", "申し送り", false, true, true, true, false, "M", "左", ""},
         }},
        {4, "予定",
         {
             {"timeline", "予定日", true, false, true, true, true, "E", "中", ""},
             {"gikoku1", "開始時刻", true, false, true, true, true, "N", "中", ""},
             {"gikoku2", "終了時刻", true, false, true, true, true, "N", "中", ""},
             {"furigana1", "フリガナ", true, true, true, true, false, "E", "左", ""},
             {"namae1", "氏名", true, true, true, true, false, "E", "左", ""},
             {"tel1", "電話番号", true, false, true, true, false, "E", "左", ""},
             {"tanto", "担当", true, false, true, true, true, "C", "左", ""},
             {"clist2", "予約内容", true, false, true, true, true, "E", "左", ""},
             {"koumoku1", "用件", true, true, true, true, false, "E", "左", ""},
             {"memo1", "メモ", true, true, true, true, false, "M", "左", ""},
         }},
        {5, "電話",
         QList<DefaultField>{
             {"furigana1", "フリガナ", true, true, true, true, false, "E", "左", ""},
             {"namae1", "氏名", true, true, true, true, false, "E", "左", ""},
             {"slistn1", "敬称", false, false, true, false, false, "C", "左", ""},
             {"koumoku1", "会社名", true, true, true, true, false, "E", "左", ""},
         } + addressFields() + QList<DefaultField>{
             {"tel3", "FAX", false, false, true, false, false, "E", "左", ""},
             {"email1", "メールアドレス", false, false, true, false, false, "E", "左", ""},
             {"memo1", "メモ", true, true, true, true, false, "M", "左", ""},
         }},
    };
    return windows;
}

QString flag(bool on)
{
    // The reader takes only "1" as true, so these two strings are the only flag values written.
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

QString fieldLine(const DefaultField &f)
{
    const QString name = QString::fromUtf8(f.field);
    // Memos wrap their lines, so a vertical bar is all they need.
    const QString scroll = QString::fromUtf8(f.control) == u"M" ? QStringLiteral("垂直") : QStringLiteral("なし");
    // 名称 is left empty so FieldTitle falls back to the 規定 title, カスタム is always 0, and ｽｸﾛｰﾙ is
    // always written, so the reader's own default for a missing value never applies here. Example:
    // the patient row "memo1" gives
    // "memo1=規定=メモ,名称=,表示=1,IME=1,入力=1,抽出=1,カスタム=0,ｺﾋﾟｰ=0,co=M,ｽｸﾛｰﾙ=垂直,並び=左,単位=".
    return name + QStringLiteral("=規定=") + QString::fromUtf8(f.title) + QStringLiteral(",名称=")
        + QStringLiteral(",表示=") + flag(f.shown) + QStringLiteral(",IME=") + flag(f.ime)
        + QStringLiteral(",入力=") + flag(f.input) + QStringLiteral(",抽出=") + flag(f.extraction)
        + QStringLiteral(",カスタム=0") + QStringLiteral(",ｺﾋﾟｰ=") + flag(f.copy) + QStringLiteral(",co=")
        + QString::fromUtf8(f.control) + QStringLiteral(",ｽｸﾛｰﾙ=") + scroll + QStringLiteral(",並び=")
        + QString::fromUtf8(f.alignment) + QStringLiteral(",単位=") + QString::fromUtf8(f.unit);
}

} // namespace

QString defaultDefinitionText()
{
    // lines collects the whole text; titles gathers the "n=title" lines while the window blocks
    // are written, to be placed after all of them.
    QStringList lines;
    QStringList titles;
    for (const DefaultWindow &window : defaultWindows()) {
        // Each window block is "[n]", its field lines, "[END]" and an empty line; window 2, for
        // example, gives "[2]", ten field lines, "[END]" and "".
        lines << u'[' + QString::number(window.number) + u']';
        for (const DefaultField &field : window.fields)
            lines << fieldLine(field);
        lines << QStringLiteral("[END]") << QString();
        titles << QString::number(window.number) + u'=' + QString::fromUtf8(window.title);
    }
    // The title block follows every window block, from "1=患者" to "5=電話", one line per window in
    // window order.
    lines << QStringLiteral("[formtitol]") << titles << QStringLiteral("[END]") << QString();
    // Written in the current line format: the older-format conversion must
    // never run on it.
    lines << QStringLiteral("[定義修正]") << QStringLiteral("済=完了");
    // Lines are joined with CR LF and one more CR LF is added, so the last line "済=完了" is
    // terminated too.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString defaultWidthText()
{
    // One list per input kind, eight widths for the enlargement levels 1 to 8.
    const QStringList lines = {
        QStringLiteral("[入力用]"),
        QStringLiteral("koumoku=200,220,240,270,300,340,380,420"),
        QStringLiteral("num=100,110,120,130,150,170,190,210"),
        QStringLiteral("gikoku=80,90,100,110,120,140,160,180"),
        QStringLiteral("tel=160,170,180,200,220,250,280,310"),
        QStringLiteral("jyusyo=300,330,360,400,440,480,520,560"),
        QStringLiteral("[END]"),
    };
    // Uses the same CR LF layout as the definition text, ending with a line break after "[END]".
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

} // namespace quenlar
