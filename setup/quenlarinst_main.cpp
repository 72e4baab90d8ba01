// Entry of the setup program.
#include <QCoreApplication>
#include <QTextStream>

// Sets the application name, prints it to standard output and returns 0.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenlarinst"));
    QTextStream(stdout) << "quenlarinst\n";
    return 0;
}
