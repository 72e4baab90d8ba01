#pragma once
// How the floors below the windows ask for a window: by its kind word (the
// dispatcher) or the memo viewer. Both live among the dialogs, a floor
// above, so they hand themselves over here when their unit is linked in;
// the data module and the widgets call these without knowing them.
//
// And what one window hands another: each request is a small struct whose
// text writer and reader stand side by side here, so what one side escapes
// the other takes back the same way and no caller builds the text by hand.

#include <QList>
#include <QPair>
#include <QString>

#include <any>
#include <functional>
#include <optional>
#include <utility>

namespace quenlar {

// ---- one call of a window ---------------------------------------------------
// One opening of a window: its request in, its typed answer out. The opener
// keeps the call on its own stack frame, so a window opened from inside
// another answers into its own call, never into its opener's.
class FormCall {
public:
    FormCall() = default;
    explicit FormCall(QString parameterText) : m_text(std::move(parameterText)) {}
    template <class Request>
    explicit FormCall(const Request &request) : m_text(request.toText()), m_request(request)
    {
    }

    // The request as text, for the windows that read their parameters so.
    const QString &parameterText() const { return m_text; }
    // A window drops what must not stay behind (a password's stored form).
    void forgetRequest()
    {
        m_text.clear();
        m_request.reset();
    }
    // The typed request; nothing when the call came as text only.
    template <class Request>
    const Request *request() const
    {
        return std::any_cast<Request>(&m_request);
    }

    template <class Answer>
    void setAnswer(Answer answer)
    {
        m_answer = std::move(answer);
    }
    void clearAnswer() { m_answer.reset(); }
    bool answered() const { return m_answer.has_value(); }
    // Nothing when the window gave no answer (or one of another type).
    template <class Answer>
    std::optional<Answer> answer() const
    {
        if (const Answer *value = std::any_cast<Answer>(&m_answer))
            return *value;
        return std::nullopt;
    }

    // The call whose window is being made now; nullptr outside any call.
    static FormCall *current();
    // The same, for the window that answers it: the first window made takes
    // the call, any other made meanwhile gets nullptr.
    static FormCall *take();

private:
    friend class FormCallScope;
    bool m_taken = false;
    QString m_text;
    std::any m_request;
    std::any m_answer;
};

// Makes a call the current one while its window is made; the one before
// comes back when the scope ends.
class FormCallScope {
public:
    explicit FormCallScope(FormCall &call);
    ~FormCallScope();
    FormCallScope(const FormCallScope &) = delete;
    FormCallScope &operator=(const FormCallScope &) = delete;

private:
    FormCall *m_previous;
};

using FormOpener = std::function<void(const QString &kind, const QString &parameterText)>;
using FormCallOpener = std::function<void(const QString &kind, FormCall &call)>;
using MemoOpener = std::function<void(const QString &text, const QString &caption)>;

// An empty function takes the opener away again.
void setFormOpener(FormOpener opener);
void setFormCallOpener(FormCallOpener opener);
void setMemoOpener(MemoOpener opener);

// Opens the window of that kind with a parameter text; nothing opens without
// a dispatcher.
void openForm(const QString &kind, const QString &parameterText);
// Opens the window of that kind for one call; nothing opens without a dispatcher.
void openFormCall(const QString &kind, FormCall &call);
// Opens the window a request names and gives back its answer; nothing when
// the window was cancelled or answered nothing.
template <class Request>
std::optional<typename Request::Answer> openRequest(const Request &request)
{
    FormCall call(request);
    openFormCall(Request::kindWord(), call);
    return call.template answer<typename Request::Answer>();
}
// Shows a long memo by this computer's memo display mode; nothing without a viewer.
void openMemo(const QString &text, const QString &caption);

// ---- what a write came to ---------------------------------------------------
// The outcome of a write made for the operator's command, as a window hands
// it back to its opener and a query class to its window. Only Stored reads
// as done: NothingStored is a row deleted (or a value changed) on another
// computer meanwhile, Refused a rule or the engine saying no, Cancelled the
// operator's own no.
enum class WriteAnswer { Stored, NothingStored, Refused, Cancelled };

// ---- contact fields ---------------------------------------------------------
// A person's contact fields (field name, value) as one comma list of
// "field=value"; every value comes back whole, commas, "%" and line breaks
// included.
using ContactField = QPair<QString, QString>;
QString contactFieldsText(const QList<ContactField> &fields);
QList<ContactField> contactFieldsOf(const QString &text);

// ---- the record windows ("入力フォーム", "抽出一覧表") -------------------------
// The record kinds by the number the definition windows and the requests
// give them (gindex).
namespace RecordKind {
enum : int {
    Patient = 1,      // 患者 (user_t)
    Complaint = 2,    // 主訴 (karte_t)
    Treatment = 3,    // 施術 (sejyutu_t)
    Appointment = 4,  // 予定 (yotei_t)
    PhoneEntry = 5,   // 電話 (tel_t)
};
} // namespace RecordKind

struct RecordRequest {
    QString command{};      // 命令: 追加 訂正 閲覧 予約時 患者簡易 抽出
    int gindex = 0;       // the record kind (window number)
    int idno = 0;
    int kkid = 0;
    int krid = 0;
    int yoteiid = 0;
    int hizuke = 0;
    QString gikanstr{};     // the appointment's times
    QString kind{};         // 種別
    QString target{};       // 対象 (extraction list caption)
    QString preface{};      // 前置き: said before the window's own first words
    QList<ContactField> transfer{};  // 転記情報: fields the new record takes over
    bool cellCopy = false;         // セルコピー=する
    int date = 0;                  // 日付: the day a new record's date starts at (0: today)

    // What the form came to: the record it wrote (the new one's id for an
    // add), or that the record was deleted; nothing when it was closed
    // without either.
    struct Answer {
        int id = 0;
        bool deleted = false;
        bool operator==(const Answer &) const = default;
    };
    static QString kindWord() { return QStringLiteral("入力フォーム"); }

    QString toText() const;
    static RecordRequest fromText(const QString &parameterText);
    bool operator==(const RecordRequest &) const = default;
};

// ---- the appointment book ("予定") -------------------------------------------
struct AppointmentBookRequest {
    int patientId = 0;   // id: the patient the book opens for
    QString scope{};     // 患者: 全体 (every appointment) or 特定患者のみ
    // Opened from a data table of a quick extraction: the book's own
    // details stay shut.
    bool quickExtraction = false;

    // True when the patient the book opened for was changed in it.
    using Answer = bool;
    static QString kindWord() { return QStringLiteral("予定"); }

    QString toText() const;
    static AppointmentBookRequest fromText(const QString &parameterText);
    bool operator==(const AppointmentBookRequest &) const = default;
};

// ---- a print job (the print parameter) --------------------------------------
// "kind,idno,name": the layout's print kind, its '印刷設定' row and the name
// shown; ";", "," and line breaks of the name become full-width or go, as
// the menus' entry lists are cut at them.
struct PrintJobParameter {
    QString kind{};
    int idno = 0;
    QString name{};

    QString toText() const;
    static PrintJobParameter fromText(const QString &parameterText);
    bool operator==(const PrintJobParameter &) const = default;
};

// ---- the field-definition editor ("定義設定") ---------------------------------
// The record kind's block number (1-7) whose fields are edited. Stored when
// the operator registered the edits; nothing when the window closed without.
struct FieldDefinitionRequest {
    int block = 1;

    using Answer = WriteAnswer;
    static QString kindWord() { return QStringLiteral("定義設定"); }

    QString toText() const { return QString::number(block); }
    static FieldDefinitionRequest fromText(const QString &parameterText);
    bool operator==(const FieldDefinitionRequest &) const = default;
};

// ---- the input dialog ("インプット") ------------------------------------------
struct InputParams {
    QString formCaption{};
    QString labelCaption{};
    QString text{};
    QString type{};
    bool ime = false;
    QString keypress{};
    QString data{};
    int controlW = 300;
    int max = 0;
    int min = 0;

    // The accepted text (a password's marker, a user's key, a date as
    // yyyymmdd…); nothing when the dialog closed unanswered or unchanged.
    using Answer = QString;
    static QString kindWord() { return QStringLiteral("インプット"); }

    QString toText() const;
    static InputParams parse(const QString &parameterText);
    static InputParams fromText(const QString &parameterText) { return parse(parameterText); }
    bool isPassword() const;
    bool isMemo() const;
    bool operator==(const InputParams &) const = default;
};

} // namespace quenlar
