// Entry of the main program.
#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quenlardesk"));
    QLabel placeholder(QStringLiteral("quenlar"));
    placeholder.show();
    return app.exec();
}
