// SPDX-License-Identifier: MIT
// The serial link adapter on real pseudo-terminals: closing with output
// still on its way, and a line that hangs up.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "serial/CSerialPort.h"
#include "sim/PtyPeer.h"

namespace nrflash {
namespace {

struct RecordingNotifier : Notifier {
  std::vector<std::pair<std::string, std::string>> messages;
  void ShowMessage(const Text& text, const Text& caption) override {
    messages.emplace_back(text.str(), caption.str());
  }
};

// A pty whose far end nobody reads while the test runs.
// Counts what the link hands its receiver.
struct CountingReceiver : LinkReceiver {
  QByteArray bytes;
  int failures = 0;
  void LinkBytes(std::span<const std::uint8_t> received) override {
    bytes.append(reinterpret_cast<const char*>(received.data()), static_cast<qsizetype>(received.size()));
  }
  void LinkFailed() override { ++failures; }
};

struct QuietLine {
  int master = -1, keep = -1;
  QString path;
  QuietLine() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    grantpt(master);
    unlockpt(master);
    path = QString::fromLocal8Bit(ptsname(master));
    keep = open(ptsname(master), O_RDWR | O_NOCTTY);  // so the tool's close hangs nothing up
    termios t{};
    tcgetattr(keep, &t);
    cfmakeraw(&t);
    cfsetspeed(&t, B38400);
    tcsetattr(keep, TCSANOW, &t);
  }
  ~QuietLine() {
    if (keep >= 0) close(keep);
    if (master >= 0) close(master);
  }
  std::vector<std::uint8_t> ReadAll() const {
    std::vector<std::uint8_t> got;
    std::uint8_t buf[256];
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) got.insert(got.end(), buf, buf + n);
    return got;
  }
};

void AppendTo(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

}  // namespace

class SerialLinkTest : public QObject {
  Q_OBJECT

 private slots:
  // A frame still leaving when the operation closes the link: the link
  // ends at once for its users and the event loop keeps turning, but the
  // port (whose close puts the tty's old rate back) stays as it is until
  // the frame's wire time has passed.
  void closingLetsTheLastFrameLeaveWithoutBlocking() {
    QuietLine line;
    RecordingNotifier notifier;
    CSerialPort link(notifier);
    QVERIFY(link.OpenSerialLink(line.path, 1200));
    std::vector<std::uint8_t> frame(30);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(0x40 + i);
    QElapsedTimer sinceSend;
    sinceSend.start();
    link.SendSerialBlock(frame);  // 250 ms at 1200 baud
    QVERIFY(link.OutputPending());

    QSignalSpy closed(&link, &CSerialPort::portClosed);
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    link.CloseSerialLink();
    QVERIFY(!link.PortOpen());
    QVERIFY(link.Closing());
    QVERIFY(closed.wait(5000));
    QVERIFY2(sinceSend.elapsed() >= 250, "closed before the frame could have left");
    QVERIFY(ticks > 5);
    QVERIFY(!link.OutputPending());
    QVERIFY(line.ReadAll() == frame);
    QVERIFY(notifier.messages.empty());
  }

  // Opening asks for low latency on the port's own descriptor and path; a
  // pty refuses (no serial ioctls, no sysfs device), and the link works as
  // it is.
  void openingAsksForLowLatencyAndARefusalIsNoError() {
    struct Recording : TtySystem {
      std::vector<unsigned long> requests;
      std::vector<int> fds;
      std::vector<std::string> paths;
      int Ioctl(int fd, unsigned long request, void* argument) override {
        fds.push_back(fd);
        requests.push_back(request);
        return SystemTty().Ioctl(fd, request, argument);
      }
      std::optional<std::string> ReadFile(const std::string& path) override {
        paths.push_back(path);
        return SystemTty().ReadFile(path);
      }
      bool WriteFile(const std::string& path, std::string_view text) override {
        paths.push_back(path);
        return SystemTty().WriteFile(path, text);
      }
      std::string RealPath(const std::string& path) override {
        paths.push_back(path);
        return SystemTty().RealPath(path);
      }
    } recording;
    QuietLine line;
    RecordingNotifier notifier;
    CSerialPort link(notifier);
    link.SetTtySystem(recording);
    QVERIFY(link.OpenSerialLink(line.path, 115200));
    QCOMPARE(recording.requests, std::vector<unsigned long>{TIOCGSERIAL});
    QVERIFY(recording.fds.at(0) >= 0);
    QCOMPARE(recording.paths, std::vector<std::string>{line.path.toStdString()});  // resolved, no sysfs node
    QVERIFY(!link.LowLatency().driverLowLatency);
    QVERIFY(!link.LowLatency().latencyTimer);
    QVERIFY(!link.LowLatency().note.empty());
    QVERIFY(notifier.messages.empty());
    link.SendSerialBlock(std::vector<std::uint8_t>{0x55, 0xAA});
    std::vector<std::uint8_t> got;
    QTRY_VERIFY_WITH_TIMEOUT((AppendTo(got, line.ReadAll()), got.size() >= 2), 5000);
    QCOMPARE(got, (std::vector<std::uint8_t>{0x55, 0xAA}));
  }

  // A port that cannot be opened names itself and the system's reason on
  // the message's second line; a port held elsewhere says so.
  void openFailuresNameThePortAndTheReason_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<int>("kind");
    static QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("chip.bin")));
    plain.open(QIODevice::WriteOnly);
    plain.write("not a tty");
    plain.close();
    using K = PortOpenFailure::Kind;
    QTest::newRow("missing node, bare name") << QStringLiteral("ttyNRFLASH9")
                                             << QStringLiteral("/dev/ttyNRFLASH9: No such file or directory")
                                             << int(K::Missing);
    QTest::newRow("dangling path") << dir.filePath(QStringLiteral("gone/ttyUSB0"))
                                   << dir.filePath(QStringLiteral("gone/ttyUSB0: No such file or directory"))
                                   << int(K::Missing);
    QTest::newRow("directory") << dir.path() << dir.path() + QStringLiteral(": Is a directory") << int(K::NotSerial);
    QTest::newRow("plain file") << plain.fileName() << plain.fileName() + QStringLiteral(": 不是串口")
                                << int(K::NotSerial);
    QTest::newRow("device but no tty") << QStringLiteral("/dev/null")
                                       << QStringLiteral("/dev/null: 不是串口（Inappropriate ioctl for device）")
                                       << int(K::NotSerial);
  }
  void openFailuresNameThePortAndTheReason() {
    QFETCH(QString, port);
    QFETCH(QString, detail);
    QFETCH(int, kind);
    RecordingNotifier notifier;
    CSerialPort link(notifier);
    QVERIFY(!link.OpenSerialLink(port, 1200));
    QVERIFY(!link.PortOpen());
    QCOMPARE(notifier.messages.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(notifier.messages[0].first), QStringLiteral("串口打开失败\n") + detail);
    QVERIFY(link.LastOpenFailure());
    QCOMPARE(int(link.LastOpenFailure()->kind), kind);
  }

  // A port another nrflash holds (its lock file) is in use, not "denied";
  // once it is free again, it opens.
  void aPortHeldElsewhereIsInUse() {
    QuietLine line;
    RecordingNotifier notifier;
    CSerialPort holder(notifier), second(notifier);
    QVERIFY(holder.OpenSerialLink(line.path, 1200));
    QVERIFY(!second.OpenSerialLink(line.path, 1200));
    QCOMPARE(notifier.messages.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(notifier.messages[0].first),
             QStringLiteral("串口打开失败\n%1: 串口正被其他程序使用").arg(line.path));
    QCOMPARE(second.LastOpenFailure()->kind, PortOpenFailure::Kind::InUse);
    QSignalSpy closed(&holder, &CSerialPort::portClosed);
    holder.CloseSerialLink();
    QVERIFY(closed.wait(5000));
    QVERIFY(second.OpenSerialLink(line.path, 1200));
    QVERIFY(!second.LastOpenFailure());
  }

  // The lock file is the one Qt's serial port takes: a Qt program holding
  // the port keeps the link off it, and the link keeps a Qt program off
  // (as root only the lock file decides; TIOCEXCL does not hold root back).
  void aQtProgramAndTheLinkKeepOffEachOther() {
    QuietLine line;
    RecordingNotifier notifier;
    {
      QSerialPort qt(line.path);
      QVERIFY(qt.open(QIODevice::ReadWrite));
      CSerialPort link(notifier);
      QVERIFY(!link.OpenSerialLink(line.path, 1200));
      QCOMPARE(link.LastOpenFailure()->kind, PortOpenFailure::Kind::InUse);
    }
    CSerialPort link(notifier);
    QVERIFY(link.OpenSerialLink(line.path, 1200));
    QSerialPort qt(line.path);
    QVERIFY(!qt.open(QIODevice::ReadWrite));
    QCOMPARE(qt.error(), QSerialPort::PermissionError);
  }

  // No access rights: the reason and the dialout hint. Root opens every
  // node, so this runs only as an ordinary user.
  void noAccessRightsGiveTheDialoutHint() {
    if (geteuid() == 0) QSKIP("running as root: access rights cannot be refused");
    QuietLine line;
    QVERIFY(::chmod(line.path.toLocal8Bit().constData(), 0) == 0);
    RecordingNotifier notifier;
    CSerialPort link(notifier);
    QVERIFY(!link.OpenSerialLink(line.path, 1200));
    QCOMPARE(QString::fromStdString(notifier.messages.at(0).first),
             QStringLiteral("串口打开失败\n%1: Permission denied，请将当前用户加入 dialout 组（sudo usermod -aG dialout "
                            "$USER）后重新登录")
                 .arg(line.path));
    QCOMPARE(link.LastOpenFailure()->kind, PortOpenFailure::Kind::PermissionDenied);
  }

  // The link reads on its own thread: bytes read there before a send, but
  // not handed over yet, are dropped by that send's purge like bytes still
  // unread; what comes after it arrives.
  void aSendDropsBytesReadBeforeItButNotDeliveredYet() {
    QuietLine line;
    RecordingNotifier notifier;
    CSerialPort link(notifier);
    CountingReceiver receiver;
    link.SetReceiver(&receiver);
    QVERIFY(link.OpenSerialLink(line.path, 115200));
    QCOMPARE(::write(line.master, "old", 3), ssize_t(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // read and queued, the loop not turning
    link.SendSerialBlock(std::vector<std::uint8_t>{0x01});
    std::vector<std::uint8_t> request;  // the answer comes once the request is out
    QTRY_VERIFY_WITH_TIMEOUT((AppendTo(request, line.ReadAll()), !request.empty()), 5000);
    QCOMPARE(request, std::vector<std::uint8_t>{0x01});
    QCOMPARE(::write(line.master, "new", 3), ssize_t(3));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.bytes.size(), qsizetype(3), 5000);
    QTest::qWait(50);
    QCOMPARE(receiver.bytes, QByteArray("new"));
  }

  // Without the purge, bytes read before the send but not handed over yet
  // still arrive, before the ones that come after it.
  void aSendKeepingInputDeliversBytesReadBeforeIt() {
    QuietLine line;
    RecordingNotifier notifier;
    CSerialPort link(notifier);
    CountingReceiver receiver;
    link.SetReceiver(&receiver);
    QVERIFY(link.OpenSerialLink(line.path, 115200));
    QCOMPARE(::write(line.master, "old", 3), ssize_t(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // read and queued, the loop not turning
    link.SendKeepingInput(std::vector<std::uint8_t>{0x01});
    std::vector<std::uint8_t> request;
    QTRY_VERIFY_WITH_TIMEOUT((AppendTo(request, line.ReadAll()), !request.empty()), 5000);
    QCOMPARE(request, std::vector<std::uint8_t>{0x01});
    QCOMPARE(::write(line.master, "new", 3), ssize_t(3));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.bytes.size(), qsizetype(6), 5000);
    QCOMPARE(receiver.bytes, QByteArray("oldnew"));
  }

  // A hang-up the UI thread has not heard of when it closes the link: the
  // close ends it quietly, as a close before the failure does.
  void aHangUpNotHeardOfBeforeTheCloseEndsQuietly() {
    QuietLine line;
    RecordingNotifier notifier;
    CSerialPort link(notifier);
    CountingReceiver receiver;
    link.SetReceiver(&receiver);
    QVERIFY(link.OpenSerialLink(line.path, 1200));
    QSignalSpy closed(&link, &CSerialPort::portClosed);
    ::close(line.keep);
    line.keep = -1;
    ::close(line.master);
    line.master = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // failed on the I/O thread
    QVERIFY(link.PortOpen());
    link.CloseSerialLink();
    QVERIFY(link.Closing());
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 5000);
    QTest::qWait(100);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!link.Closing());
    QCOMPARE(receiver.failures, 0);
    QVERIFY(!link.PortFault());
    QVERIFY(notifier.messages.empty());
    QVERIFY(!link.OutputPending());
  }

  // The far side hangs up: reported once, with the driver message, and the
  // port is closed at once (a hung-up pty keeps signalling otherwise).
  void aHangUpIsReportedOnceAndClosesThePort() {
    sim::ChipSimOptions o;
    o.hangUp = sim::ParseHangUpPoint("handshake");
    auto peer = sim::PtyPeer::StartChip(o);
    QVERIFY(peer);
    RecordingNotifier notifier;
    CSerialPort link(notifier);
    CountingReceiver receiver;
    link.SetReceiver(&receiver);
    QVERIFY(link.OpenSerialLink(QString::fromStdString(peer->SlavePath()), 1200));
    link.SendSerialBlock(std::vector<std::uint8_t>{0xC1, 0x83, 0x07});
    QTRY_VERIFY_WITH_TIMEOUT(receiver.failures > 0, 5000);
    QTest::qWait(100);
    QCOMPARE(receiver.failures, 1);
    QVERIFY(!link.PortOpen());
    QVERIFY(!link.Closing());
    QVERIFY(link.PortFault());
    QCOMPARE(notifier.messages.size(), std::size_t{1});
    QCOMPARE(notifier.messages[0].first, std::string(kPortDriverFailedMessage));
    QCOMPARE(notifier.messages[0].second, std::string(kPortDriverFailedCaption));
    QVERIFY(link.TakePortFault());
    QVERIFY(!link.PortFault());
  }
};

}  // namespace nrflash

QTEST_GUILESS_MAIN(nrflash::SerialLinkTest)
#include "SerialLinkTest.moc"
