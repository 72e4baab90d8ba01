#pragma once
// Opening windows by their kind word. The caller passes a parameter text,
// which goes into the exchange string; the window of that kind is created
// without an owner and shown modally, and the call returns when the window
// is gone (it frees itself on close). The window reads its parameters from
// the exchange string and may write its answer back and set kihon.okFlag.
//
// The table of kinds is fixed; each window registers its factory when its
// unit is built. A kind outside the table, or one without a factory, opens
// nothing and says so (NotYetOpenedWords).

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace quenlar {

// What is said when a kind opens no window (none is built for it yet).
QString NotYetOpenedWords(const QString &kind);

class FormDispatcher {
public:
    using Factory = std::function<QWidget *()>;
    using TextProvider = std::function<QString()>;

    struct Kind {
        QString word;        // the kind the callers name
        QString className;   // the window class that serves it
    };

    // The dispatcher of the run.
    static FormDispatcher &instance();
    // Every kind in table order.
    static const QList<Kind> &kinds();
    // Position of the kind in the table from 1 (exact comparison), 0 when absent.
    static int kindNumber(const QString &word);

    // False (and nothing registered) for a word outside the table. A second
    // registration replaces the first; an empty factory removes it.
    bool registerForm(const QString &word, Factory factory);
    bool isRegistered(const QString &word) const;

    // The almanac text (SET_T 'sever' MEMO3); connected to the data module at start.
    void setAlmanacTextProvider(TextProvider provider) { m_almanacText = std::move(provider); }
    // The program folder (with or without a trailing "/"); GetProgramFolder() when not set.
    void setProgramFolderProvider(TextProvider provider) { m_programFolder = std::move(provider); }

    void EtcFormOpen(const QString &kind, const QString &parameterText);

    // Shows a window modally without an owner, freed on close; returns when
    // it is gone. Also for the few windows their one caller creates itself.
    static void showModalAndWait(QWidget *window);

private:
    FormDispatcher();
    QString programFolder() const;

    QList<Factory> m_factories;   // index = kind number - 1
    TextProvider m_almanacText;
    TextProvider m_programFolder;
};

} // namespace quenlar
