#pragma once
// A small practice for the data-table tests: three patients, three chief
// complaints, four treatments and the lists their cells name.
//
//   patient 1 ヤマダ 山田花子 (active, 様, 腰痛): complaints 20240101 and
//     20240301; the second has treatments 20240302 10:00, 20240305 without
//     a time and 20240305 9:30
//   patient 2 タナカ 田中一郎 (inactive): none
//   patient 3 アオキ 青木三郎 (active): complaint 20230101, one treatment 20230105

#include "support/ModuleFixture.h"

#include "core/data/ComputerSettings.h"
#include "core/data/SelectionLists.h"
#include "core/data/StartupRecord.h"

namespace quenlar::test {

inline void fillDataTablePractice(DbSession &s)
{
    auto etc = [&](const char *fi, int id, const char *str) {
        s.exec(QStringLiteral("INSERT INTO etc_t (fi, id, str, furi, key, chk, sortno) VALUES (?, ?, ?, '', '', ?, ?)"),
               {QString::fromUtf8(fi), id, QString::fromUtf8(str), true, id});
    };
    etc("slistn1", 1, "様");
    etc("clist1", 1, "腰痛");
    etc("tanto", 1, "佐藤");
    etc("mlista", 1, "温熱");
    s.exec(QStringLiteral("INSERT INTO mlistb_t (aid, id, str, kingaku, key, chk, sortno) VALUES (1, 2, '温罨法', 0, '', ?, 1)"),
           {true});
    auto patient = [&](const char *furi, const char *name, bool active, int birthday) {
        s.exec(QStringLiteral("INSERT INTO user_t (furigana1, namae1, kadouchk, birthday1, slistn1, clist1) VALUES (?, ?, ?, ?, 1, '1')"),
               {QString::fromUtf8(furi), QString::fromUtf8(name), active, birthday});
    };
    patient("ヤマダ", "山田花子", true, 19750401);
    patient("タナカ", "田中一郎", false, 0);
    patient("アオキ", "青木三郎", true, 0);
    auto complaint = [&](int kkid, int date) {
        s.exec(QStringLiteral("INSERT INTO karte_t (kkid, timeline) VALUES (?, ?)"), {kkid, date});
    };
    complaint(1, 20240101);
    complaint(1, 20240301);
    complaint(3, 20230101);
    auto treatment = [&](int kkid, int karteid, int date, const QVariant &time) {
        s.exec(QStringLiteral("INSERT INTO sejyutu_t (kkid, karteid, timeline, gikoku1, tanto, mlista, mlistb, ryosyu) "
                              "VALUES (?, ?, ?, ?, 1, 1, 2, 7)"),
               {kkid, karteid, date, time});
    };
    treatment(1, 2, 20240305, 930);
    treatment(1, 2, 20240305, QVariant(QMetaType(QMetaType::Int)));
    treatment(1, 2, 20240302, 1000);
    treatment(3, 3, 20230105, 1100);
    LoadEtcLists();
    LoadMlistbLists(false);
    LoadSingleEtcList(QStringLiteral("clist1"));
}

inline mmc dataTableField(const char *name, const char *code, bool shown = true, const char *title = "")
{
    mmc f;
    f.fieldName = QString::fromUtf8(name);
    f.standardName = f.fieldName;
    f.displayName = QString::fromUtf8(title);
    f.controlCode = QString::fromUtf8(code);
    f.shown = shown;
    return f;
}

// Definitions of the three record kinds for the practice above.
inline void setDataTableDefinitions()
{
    Gdat &patients = TeigiGdat[1];
    patients = Gdat{};
    patients.windowTitle = QStringLiteral("患者");
    patients.tableName = QStringLiteral("user_t");
    patients.keyField = QStringLiteral("kkid");
    patients.fields = {dataTableField("namae1", "E", true, "氏名"), dataTableField("slistn1", "C", true, "敬称"),
                       dataTableField("birthday1", "E", true, "誕生日"), dataTableField("kadouchk", "H", true, "稼動"),
                       dataTableField("clist1", "E", true, "症状"), dataTableField("tel1", "E", false)};
    Gdat &complaints = TeigiGdat[2];
    complaints = Gdat{};
    complaints.windowTitle = QStringLiteral("主訴");
    complaints.tableName = QStringLiteral("karte_t");
    complaints.keyField = QStringLiteral("karteid");
    complaints.fields = {dataTableField("timeline", "E", true, "初診日")};
    Gdat &treatments = TeigiGdat[3];
    treatments = Gdat{};
    treatments.windowTitle = QStringLiteral("施術");
    treatments.tableName = QStringLiteral("sejyutu_t");
    treatments.keyField = QStringLiteral("sejyutuid");
    treatments.fields = {dataTableField("timeline", "E", true, "施術日"), dataTableField("gikoku1", "E", true, "時刻"),
                         dataTableField("tanto", "C", true, "担当"), dataTableField("mlista", "C", true, "項目"),
                         dataTableField("mlistb", "C", true, "明細")};
    for (int n = 1; n <= 3; ++n)
        TeigiGdat[n].fields.first().copy = (n == 3);
}

// This computer's settings row, a settings record as the data table tests
// expect it (text shown, today 2024-04-01, level 1, split screen) and the
// definitions; the practice above unless withPractice is false. The run
// state is the clean one of the window fixture.
inline void prepareDataTableWindow(ConnectedModule &m, const QString &computer, bool withPractice = true)
{
    m.db.session().exec(QStringLiteral("INSERT INTO set_t (key, s, s1, memo2) VALUES ('定義設定', ?, '', '')"), {computer});
    DBSeti.computerSettingName = computer;
    DBSeti.mode = m.ad4.mode();
    SetClientSettingDefaults(kihon);
    kihon.connected = true;
    kihon.textShown = true;
    kihon.today = 20240401;
    kihon.enlargementLevel = 1;
    kihon.noticeSpeech = true;
    kihon.activeFilter = 0;
    kihon.splitScreen = true;
    setDataTableDefinitions();
    if (withPractice)
        fillDataTablePractice(m.db.session());
}

} // namespace quenlar::test
