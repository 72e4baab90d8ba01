// The modem dialler against a pseudo-terminal standing in for the modem:
// the exact bytes of a dial, a hang-up the port no longer takes, a modem
// that takes nothing within the timeout; the number filter, the commands,
// the port names and their devices, and the modem-line check.

#include "platform/serial/SerialDevices.h"
#include "platform/serial/SerialPort.h"
#include "records/phonebook/ModemDialer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace quenlar;

namespace {

// A pseudo-terminal pair; the program writes to the slave's device.
struct Pty {
    int master = -1;
    int slave = -1;
    QString device;
    Pty()
    {
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0)
            device = QString::fromLatin1(name);
        // Non-blocking, so received() can never get stuck in read() once poll has reported data.
        if (master >= 0)
            ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty()
    {
        // closeMaster resets the descriptor to -1, so a master a test already closed is not closed
        // twice here.
        closeMaster();
        if (slave >= 0)
            ::close(slave);
    }
    // Called from inside a dial's handset callback to make the modem vanish mid-dial. Resetting to
    // -1 stops received() and the destructor from touching the old descriptor.
    void closeMaster()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    // Everything the modem has received so far.
    QByteArray received(int waitMs = 200)
    {
        // Collects whatever bytes the dialer has put on the pty. It waits up to waitMs for the
        // first chunk, then only 50 ms for each later chunk. It stops on a timeout, a read error
        // or end of file, or when the master is closed. If nothing arrives it returns an empty
        // array.
        QByteArray bytes;
        pollfd p{master, POLLIN, 0};
        // poll rewrites revents on every call, so the POLLIN test always reflects the latest wait.
        // A master of -1 ends the loop before poll is reached.
        while (master >= 0 && ::poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN)) {
            char buffer[256];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            // With the master non-blocking, a read with nothing left returns -1 at once instead of
            // hanging, and that ends the collection.
            if (n <= 0)
                break;
            bytes.append(buffer, n);
            // After the first chunk a short wait is enough to pick up the rest of a burst, such as
            // the end of "ATDT...\r\n". This keeps a call from waiting the full window again.
            waitMs = 50;
        }
        return bytes;
    }
};

// A serial port whose lines and writes the test sets.
struct FakePortState {
    // Returned unchanged by every lines() call, so a test sets the line state before each dial.
    ModemLines lines;
    bool openOk = true;
    // The counter is pre-incremented before the comparison. A failed write is still counted but
    // adds nothing to written, so failWrite = 1 fails the dial itself and writes then stays at 1.
    int failWrite = 0;   // the n-th write fails (0: none)
    // Accumulates only the bytes of successful writes, across all writes of one dial. The dial
    // helper clears it.
    QByteArray written;
    int writes = 0;
    // Lets a test check that the dialer closed the port after every outcome, including a refusal.
    bool open = false;
    // Records the device the last open() was given. Clearing it first lets a test prove that no
    // open happened.
    QString device;
};

class FakePort final : public SerialPort
{
public:
    // Every port the factory creates points at the same state. That state therefore outlives each
    // port the dialer destroys, and the test can read it afterwards.
    explicit FakePort(FakePortState *s) : m_s(s) {}
    bool open(const QString &device) override
    {
        m_s->device = device;
        m_s->open = m_s->openOk;
        return m_s->openOk;
    }
    bool isOpen() const override { return m_s->open; }
    ModemLines lines() override { return m_s->lines; }
    // The int argument is ignored, so these writes never wait.
    bool write(const QByteArray &bytes, int) override
    {
        if (++m_s->writes == m_s->failWrite)
            return false;
        m_s->written += bytes;
        return true;
    }
    void close() override { m_s->open = false; }
    QString errorString() const override { return QString(); }

private:
    FakePortState *m_s;
};

class FakePorts final : public SerialPortFactory
{
public:
    FakePortState state;
    // The factory owns the state. Tests reach it through ScopedSerialPorts::get.
    std::unique_ptr<SerialPort> create() override { return std::make_unique<FakePort>(&state); }
};

} // namespace

class TestModemDialer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;

    // Writes quenlar.ini under the temporary root with a [system] header and CRLF line ends,
    // followed by the given mappings. Truncate drops any earlier mapping, and each call must come
    // before the lookup or dial that should see it.
    void mapPorts(const QString &lines)
    {
        QFile ini(m_root.filePath(QStringLiteral("quenlar.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[system]\r\n" + lines.toUtf8());
    }

private Q_SLOTS:
    // Points QUENLAR_ROOT at the temporary directory, where mapPorts writes the ini file that port
    // lookups read.
    void initTestCase() { qputenv("QUENLAR_ROOT", m_root.path().toUtf8()); }
    // Each test starts without an ini file, so only the default port names apply unless the test
    // maps its own.
    void init() { QFile::remove(m_root.filePath(QStringLiteral("quenlar.ini"))); }

    void numberReachesTheModemAsDigitsAndHyphens_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("number");
        QTest::newRow("hyphens kept") << "03-1234-5678" << true << "03-1234-5678";
        // Full-width digits and the full-width hyphen come out as their ASCII forms.
        QTest::newRow("full width") << "０３－１２３４－５６７８" << true << "03-1234-5678";
        QTest::newRow("blanks dropped") << "03 1234 5678" << true << "0312345678";
        QTest::newRow("brackets refused") << "(03)1234" << false << "";
        QTest::newRow("letters refused") << "03-ABCD" << false << "";
        // A semicolon is refused, so no second command can ride along with a number.
        QTest::newRow("a command refused") << "1;ATH" << false << "";
    }
    void numberReachesTheModemAsDigitsAndHyphens()
    {
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QFETCH(QString, number);
        // good starts as the opposite of the expected flag, so the comparison below proves that
        // DialNumber set it.
        bool good = !ok;
        QCOMPARE(DialNumber(typed, &good), number);
        QCOMPARE(good, ok);
    }

    void commandsByDialType()
    {
        // Dial type 1 gives ATDT (tone). Type 0, and any other value such as 2, gives ATDP
        // (pulse).
        QCOMPARE(DialCommand(QStringLiteral("03-1234"), 1), QByteArray("ATDT03-1234\r\n"));
        QCOMPARE(DialCommand(QStringLiteral("03-1234"), 0), QByteArray("ATDP03-1234\r\n"));
        QCOMPARE(DialCommand(QStringLiteral("03-1234"), 2), QByteArray("ATDP03-1234\r\n"));
        QCOMPARE(HangUpCommand(), QByteArray("ATH\r\n"));
    }

    void portNamesMapToAllowedDevicesOnly_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("device");
        // Defaults map COMn to /dev/ttyS(n-1), case-insensitively, for COM1 to COM5. For example,
        // com5 gives /dev/ttyS4, and COM6 gives no device.
        QTest::newRow("default COM1") << "" << "COM1" << "/dev/ttyS0";
        QTest::newRow("default com5") << "" << "com5" << "/dev/ttyS4";
        QTest::newRow("COM6 is no port") << "" << "COM6" << "";
        QTest::newRow("unset port") << "" << "" << "";
        // Only port names are looked up. A device path given as the port yields nothing.
        QTest::newRow("a path as port") << "" << "/dev/ttyS0" << "";
        QTest::newRow("USB modem") << "COM2=/dev/ttyACM0\r\n" << "COM2" << "/dev/ttyACM0";
        QTest::newRow("USB serial") << "COM3=/dev/ttyUSB0\r\n" << "COM3" << "/dev/ttyUSB0";
        // A mapping is honoured only when it names an allowed serial device. Plain files, disks
        // and paths climbing out with ".." yield an empty device.
        QTest::newRow("a file refused") << "COM1=/home/x/notes.txt\r\n" << "COM1" << "";
        QTest::newRow("a disk refused") << "COM1=/dev/sda\r\n" << "COM1" << "";
        QTest::newRow("climbing refused") << "COM1=/dev/pts/../sda\r\n" << "COM1" << "";
    }
    void portNamesMapToAllowedDevicesOnly()
    {
        QFETCH(QString, ini);
        QFETCH(QString, port);
        QFETCH(QString, device);
        if (!ini.isEmpty())
            mapPorts(ini);
        QCOMPARE(SerialDeviceOf(port), device);
    }

    void dialsTheExactBytesAndHangsUpAfterTheHandset()
    {
        Pty modem;
        // Without a pty the dial below would have no device to open, so the test stops here.
        QVERIFY(!modem.device.isEmpty());
        mapPorts(QStringLiteral("COM1=") + modem.device + QStringLiteral("\r\n"));
        QByteArray atHandset;
        const DialResult r = ModemDialer(1000).dial(QStringLiteral("COM1"), 1, QStringLiteral("03-1234-5678"),
                                                   [&] { atHandset = modem.received(); });
        QCOMPARE(r.outcome, DialResult::Dialled);
        QVERIFY(r.message.isEmpty());
        // The number goes out before the operator is asked to take the handset.
        QCOMPARE(atHandset, QByteArray("ATDT03-1234-5678\r\n"));
        QCOMPARE(modem.received(), QByteArray("ATH\r\n"));

        // An empty callback is accepted. Nothing is read between the two commands, so the pulse
        // dial and its hang-up arrive together.
        const DialResult pulse = ModemDialer(1000).dial(QStringLiteral("COM1"), 0, QStringLiteral("117"), {});
        QCOMPARE(pulse.outcome, DialResult::Dialled);
        QCOMPARE(modem.received(), QByteArray("ATDP117\r\nATH\r\n"));
    }

    void aHangUpThePortRefusesIsReported()
    {
        Pty modem;
        mapPorts(QStringLiteral("COM1=") + modem.device + QStringLiteral("\r\n"));
        ::close(modem.slave);
        // Only the master now keeps the pty alive. Closing it in the callback makes the dialer's
        // own descriptor refuse the hang-up.
        modem.slave = -1;
        // The modem goes away while the operator holds the handset.
        const DialResult r = ModemDialer(500).dial(QStringLiteral("COM1"), 1, QStringLiteral("110"),
                                                   [&] { modem.closeMaster(); });
        QCOMPARE(r.outcome, DialResult::WriteFailed);
        QCOMPARE(r.message, QStringLiteral("ポートCOM1に 書き込めませんでした"));
        // written holds only what went out, so the refused hang-up is absent.
        QCOMPARE(r.written, QByteArray("ATDT110\r\n"));
    }

    void aModemTakingNothingTimesOutBeforeTheHandset()
    {
        Pty modem;
        mapPorts(QStringLiteral("COM1=") + modem.device + QStringLiteral("\r\n"));
        // Output to the modem suspended: nothing leaves the port.
        QCOMPARE(::tcflow(modem.slave, TCOOFF), 0);
        // Output on the slave is suspended, so the dialer's write cannot drain. The dial has to
        // end through the constructor's time limit: no handset callback runs, nothing counts as
        // written, and the call returns well under five seconds.
        bool asked = false;
        QElapsedTimer clock;
        clock.start();
        const DialResult r =
            ModemDialer(300).dial(QStringLiteral("COM1"), 1, QStringLiteral("110"), [&] { asked = true; });
        QCOMPARE(r.outcome, DialResult::WriteFailed);
        QVERIFY(!asked);
        QVERIFY(r.written.isEmpty());
        // Output is resumed before the Pty closes.
        QVERIFY2(clock.elapsed() < 5000, "the timeout ends the wait");
        ::tcflow(modem.slave, TCOON);
    }

    void modemLinesAndWritesThroughTheService()
    {
        // The scoped factory supplies the ports the dialer opens for as long as `scoped` lives.
        ScopedSerialPorts scoped(std::make_unique<FakePorts>());
        FakePorts *ports = scoped.get<FakePorts>();
        // Each dial resets the written bytes and the write counter but keeps lines, failWrite and
        // openOk. It returns the result and whether the handset callback ran.
        auto dial = [&](const QString &port) {
            ports->state.written.clear();
            ports->state.writes = 0;
            bool asked = false;
            const DialResult r = ModemDialer(100).dial(port, 1, QStringLiteral("03-1"), [&] { asked = true; });
            return std::make_pair(r, asked);
        };
        // A powered modem shows a line; one with every line off is no modem.
        ports->state.lines = ModemLines{true, false, false, false, false};
        // With only the first of the five flags set, the port counts as no modem. The result is
        // BadPort, nothing is written, and the port is closed again.
        auto [off, askedOff] = dial(QStringLiteral("COM2"));
        QCOMPARE(off.outcome, DialResult::BadPort);
        QCOMPARE(off.message, QStringLiteral("ポートCOM2が 開けませんでした"));
        QVERIFY(ports->state.written.isEmpty());
        QVERIFY(!askedOff);
        QVERIFY(!ports->state.open);

        ports->state.lines = ModemLines{true, false, true, false, false};
        // Setting the third flag as well is enough to dial. With no ini file, COM2 opens its
        // default device.
        auto [on, askedOn] = dial(QStringLiteral("COM2"));
        QCOMPARE(on.outcome, DialResult::Dialled);
        QCOMPARE(ports->state.device, QStringLiteral("/dev/ttyS1"));
        QCOMPARE(ports->state.written, QByteArray("ATDT03-1\r\nATH\r\n"));
        QVERIFY(askedOn);
        QVERIFY(!ports->state.open);

        // A dial the port did not take: no handset question, no hang-up.
        ports->state.failWrite = 1;
        // Only one write was attempted, which proves no hang-up followed the failed dial.
        auto [failed, askedFailed] = dial(QStringLiteral("COM2"));
        QCOMPARE(failed.outcome, DialResult::WriteFailed);
        QVERIFY(!askedFailed);
        QCOMPARE(ports->state.writes, 1);
        QVERIFY(!ports->state.open);

        // An unset or unknown port opens nothing.
        ports->state.failWrite = 0;
        // Cleared so that an empty device afterwards shows an unset port never reached open().
        ports->state.device.clear();
        auto [unset, askedUnset] = dial(QString());
        QCOMPARE(unset.message, QStringLiteral("ポートが 開けませんでした"));
        QVERIFY(ports->state.device.isEmpty());
        QVERIFY(!askedUnset);

        ports->state.openOk = false;
        // open() now fails, so COM1 is reported as BadPort and the handset step never runs.
        auto [busy, askedBusy] = dial(QStringLiteral("COM1"));
        QCOMPARE(busy.outcome, DialResult::BadPort);
        QVERIFY(!askedBusy);
    }
};

QTEST_GUILESS_MAIN(TestModemDialer)
#include "tst_modem_dialer.moc"
