/*
 * Implements the hand-over points through which the dialogs install their window and memo openers,
 * the tracking of the current call, and the text writers and readers of the request structs. The
 * openers and the current call live in function-local statics, and openForm, openFormCall and
 * openMemo do nothing until an opener is set. FormCallScope swaps a call in as current and
 * restores the one before it, while FormCall::take gives a call out once only. Request texts are
 * "[設定]" parameter texts that ParamWriter builds and ParamReader reads back through
 * GetSectionValue, with each value escaped so both sides agree.
 */
#include "core/data/FormRequests.h"

#include "core/data/ComputerSettings.h"
#include "core/helpers/ParamText.h"

namespace quenlar {

namespace {

// Function-local, so a dispatcher handing itself over while statics are
// being built finds them ready.
FormOpener &formOpener()
{
    static FormOpener opener;
    return opener;
}

FormCallOpener &formCallOpener()
{
    static FormCallOpener opener;
    return opener;
}

FormCall *&currentCall()
{
    static FormCall *call = nullptr;
    return call;
}

MemoOpener &memoOpener()
{
    static MemoOpener opener;
    return opener;
}

} // namespace

FormCall *FormCall::current() { return currentCall(); }

// The first window made during a call gets it and sets m_taken; any later window made while the
// same call is current gets nullptr, as does every window made outside any call.
FormCall *FormCall::take()
{
    FormCall *call = currentCall();
    if (!call || call->m_taken)
        return nullptr;
    call->m_taken = true;
    return call;
}

// The previous current call is saved before this one is installed and put back by the destructor,
// so nested scopes unwind in reverse order and an inner window never leaves its call current for
// its opener.
FormCallScope::FormCallScope(FormCall &call) : m_previous(currentCall()) { currentCall() = &call; }

FormCallScope::~FormCallScope() { currentCall() = m_previous; }

void setFormOpener(FormOpener opener) { formOpener() = std::move(opener); }
void setFormCallOpener(FormCallOpener opener) { formCallOpener() = std::move(opener); }
void setMemoOpener(MemoOpener opener) { memoOpener() = std::move(opener); }

void openForm(const QString &kind, const QString &parameterText)
{
    // The reference avoids copying the std::function; its bool conversion is false for an empty
    // function, which is how an unset or removed opener makes the call a no-op.
    if (const FormOpener &opener = formOpener())
        opener(kind, parameterText);
}

void openFormCall(const QString &kind, FormCall &call)
{
    if (const FormCallOpener &opener = formCallOpener())
        opener(kind, call);
}

void openMemo(const QString &text, const QString &caption)
{
    if (const MemoOpener &opener = memoOpener())
        opener(text, caption);
}

namespace {

const QString kSection = QStringLiteral("設定");

// A value on a parameter-text line: "%", line breaks and a leading "[" (which
// would read as the next section) are escaped; the reader takes back exactly
// these and leaves any other "%" as it stands.
QString escapeParamValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    // A "[" is escaped only at index 0, where it would start a line; for example "[a]%" becomes
    // "%5Ba]%25".
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'%')
            out += QStringLiteral("%25");
        else if (c == u'\r')
            out += QStringLiteral("%0D");
        else if (c == u'\n')
            out += QStringLiteral("%0A");
        else if (c == u'[' && i == 0)
            out += QStringLiteral("%5B");
        else
            out += c;
    }
    return out;
}

QString unescapeParamValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        // The index check needs two characters after the "%", so a trailing "%" or "%2" is copied
        // as it stands; codes match case-insensitively, so "%0d" decodes too, and an unknown code
        // such as "%41" leaves the "%" and copies the following characters unchanged.
        if (value.at(i) == u'%' && i + 2 < value.size()) {
            const QString code = value.mid(i + 1, 2).toUpper();
            const QChar decoded = code == u"25"   ? QChar(u'%')
                                  : code == u"0D" ? QChar(u'\r')
                                  : code == u"0A" ? QChar(u'\n')
                                  : code == u"5B" ? QChar(u'[')
                                                  : QChar();
            if (!decoded.isNull()) {
                out += decoded;
                i += 2;
                continue;
            }
        }
        out += value.at(i);
    }
    return out;
}

// Writes the lines of one "[設定]" text; empty values and zeros are left
// out, as the reader gives them for a missing key.
class ParamWriter {
public:
    // The text opens with the section header so the reader's GetSectionValue finds its keys under
    // kSection.
    ParamWriter() : m_text(QStringLiteral("[設定]\r\n")) {}
    void put(const char *key, const QString &value)
    {
        if (!value.isEmpty())
            m_text += QString::fromUtf8(key) + u'=' + escapeParamValue(value) + QStringLiteral("\r\n");
    }
    void put(const char *key, int value)
    {
        if (value != 0)
            put(key, QString::number(value));
    }
    QString text() const { return m_text; }

private:
    QString m_text;
};

class ParamReader {
public:
    explicit ParamReader(const QString &text) : m_text(text) {}
    QString text(const char *key) const
    {
        return unescapeParamValue(GetSectionValue(m_text, kSection, QString::fromUtf8(key)));
    }
    int number(const char *key) const { return StrToIntSafe(ToAsciiForms(text(key))); }

private:
    // Only a reference is held, so a reader must not outlive the text it was built on; each
    // fromText uses it only within its own call.
    const QString &m_text;
};

} // namespace

QString contactFieldsText(const QList<ContactField> &fields)
{
    QStringList items;
    for (const ContactField &field : fields)
        items << escapeListValue(field.first) + u'=' + escapeListValue(field.second);
    return items.join(u',');
}

QList<ContactField> contactFieldsOf(const QString &text)
{
    QList<ContactField> fields;
    // An empty text gives an empty list rather than one empty item; an item without "=" is
    // dropped, and an item is split at its first "=" only.
    if (text.isEmpty())
        return fields;
    for (const QString &item : text.split(u',')) {
        const int eq = item.indexOf(u'=');
        if (eq < 0)
            continue;
        fields << ContactField(unescapeListValue(item.left(eq)), unescapeListValue(item.mid(eq + 1)));
    }
    return fields;
}

QString RecordRequest::toText() const
{
    ParamWriter w;
    w.put("命令", command);
    w.put("gindex", gindex);
    w.put("idno", idno);
    w.put("kkid", kkid);
    w.put("krid", krid);
    w.put("yoteiid", yoteiid);
    w.put("hizuke", hizuke);
    w.put("gikanstr", gikanstr);
    w.put("種別", kind);
    w.put("対象", target);
    w.put("前置き", preface);
    w.put("転記情報", contactFieldsText(transfer));
    // Only a true flag is written, as "する"; the reader treats a missing key or any other value as
    // false.
    w.put("セルコピー", cellCopy ? QStringLiteral("する") : QString());
    w.put("日付", date);
    return w.text();
}

RecordRequest RecordRequest::fromText(const QString &parameterText)
{
    const ParamReader r(parameterText);
    RecordRequest q;
    q.command = r.text("命令");
    q.gindex = r.number("gindex");
    q.idno = r.number("idno");
    q.kkid = r.number("kkid");
    q.krid = r.number("krid");
    q.yoteiid = r.number("yoteiid");
    q.hizuke = r.number("hizuke");
    q.gikanstr = r.text("gikanstr");
    q.kind = r.text("種別");
    q.target = r.text("対象");
    q.preface = r.text("前置き");
    q.transfer = contactFieldsOf(r.text("転記情報"));
    q.cellCopy = r.text("セルコピー") == u"する";
    q.date = r.number("日付");
    return q;
}

QString AppointmentBookRequest::toText() const
{
    ParamWriter w;
    w.put("id", patientId);
    w.put("患者", scope);
    return w.text();
}

AppointmentBookRequest AppointmentBookRequest::fromText(const QString &parameterText)
{
    const ParamReader r(parameterText);
    return {r.number("id"), r.text("患者")};
}

QString PrintJobParameter::toText() const
{
    // Line breaks go and ";" and "," become full-width so the text always has exactly two commas
    // before the name, e.g. kind "A", idno 5, name "x,y" gives "A,5,x，y"; the kind itself is not
    // changed.
    QString title = StripLineBreaks(name);
    title.replace(u';', u'；');
    title.replace(u',', u'，');
    return kind + u',' + QString::number(idno) + u',' + title;
}

PrintJobParameter PrintJobParameter::fromText(const QString &parameterText)
{
    // The third section is taken from the second comma to the end, so the name comes back whole
    // even if it holds a comma.
    return {parameterText.section(u',', 0, 0), StrToIntSafe(ToAsciiForms(parameterText.section(u',', 1, 1))),
            parameterText.section(u',', 2)};
}

FieldDefinitionRequest FieldDefinitionRequest::fromText(const QString &parameterText)
{
    return {StrToIntSafe(parameterText)};
}

QString InputParams::toText() const
{
    ParamWriter w;
    w.put("formcaption", formCaption);
    w.put("labelcaption", labelCaption);
    w.put("text", text);
    w.put("type", type);
    // ime is always written, as "on" or "off"; parse reads anything other than "on" as off.
    w.put("ime", ime ? QStringLiteral("on") : QStringLiteral("off"));
    w.put("keypress", keypress);
    w.put("data", data);
    // The default width of 300 is left out; parse turns a missing, zero or negative width back
    // into 300, so widths of zero or below do not survive the round trip.
    if (controlW != 300)
        w.put("controlW", controlW);
    w.put("max", max);
    w.put("min", min);
    return w.text();
}

InputParams InputParams::parse(const QString &parameterText)
{
    const ParamReader r(parameterText);
    InputParams p;
    p.formCaption = r.text("formcaption");
    p.labelCaption = r.text("labelcaption");
    p.text = r.text("text");
    p.type = r.text("type");
    p.ime = r.text("ime") == QStringLiteral("on");
    p.keypress = r.text("keypress");
    p.data = r.text("data");
    p.controlW = r.number("controlW");
    if (p.controlW <= 0)
        p.controlW = 300;
    p.max = r.number("max");
    p.min = r.number("min");
    return p;
}

bool InputParams::isPassword() const
{
    // isPassword matches any type that contains パスワード, whereas isMemo needs the type to be exactly
    // メモ.
    return type.contains(QStringLiteral("パスワード"));
}

bool InputParams::isMemo() const
{
    return type == QStringLiteral("メモ");
}

} // namespace quenlar
