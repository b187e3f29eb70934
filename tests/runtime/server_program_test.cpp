// The real tavo-discovery program, in a network namespace of the test's own,
// against well-behaved and misbehaving TCP clients.
#include "serverprotocol.h"

#include <QtNetwork>
#include <QtTest>

#include <optional>

using namespace tavo::builtin;

namespace {

// An upper bound for one wait, in milliseconds: the waits end as soon as their event comes, so a
// large value costs time only when something fails.
constexpr int kPatienceMs = 30000;

// The constructor taking a pointer and a size copies the bytes, so the result outlives the local
// vector, and zero bytes in the frame don't cut it short.
QByteArray encoded(const ServerFrame& f) {
  const auto b = encodeServerFrame(f);
  return QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size()));
}

ServerFrame frame(ServerFrameType type) {
  ServerFrame f;
  f.type = type;
  return f;
}

ServerFrame registerFrame(uint32_t id) {
  ServerFrame f = frame(ServerFrameType::Register);
  f.instance = 5;
  f.sourceId = id;
  f.name = "HOST (cam " + std::to_string(id) + ")";
  f.url = "127.0.0.1:" + std::to_string(7000 + id);
  f.hostId = "host 1";
  return f;
}

// A client speaking the protocol, or not.
class Client {
public:
  // This only starts the connection; call connected() before sending.
  explicit Client(quint16 port) { socket_.connectToHost(QHostAddress::LocalHost, port); }
  bool connected() { return socket_.waitForConnected(kPatienceMs); }
  void send(const QByteArray& bytes) {
    socket_.write(bytes);
    // No event loop runs between a test's steps, so the bytes are pushed out here.
    socket_.waitForBytesWritten(kPatienceMs);
  }
  // The next frame from the server, or nothing when the connection ended.
  std::optional<ServerFrame> next() {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
      ServerFrame f;
      size_t used = 0;
      // Fetched anew on each pass, since appending to or removing from the buffer can move its
      // data.
      const auto* data = reinterpret_cast<const uint8_t*>(buffer_.constData());
      // Parsing comes before reading: one read can bring several frames, and the later ones wait
      // in the buffer for the next call.
      if (parseServerFrame(data, size_t(buffer_.size()), &f, &used) == FrameStatus::Complete) {
        buffer_.remove(0, int(used));
        return f;
      }
      if (timer.elapsed() > kPatienceMs)
        return std::nullopt;
      // A false result may just mean that a second passed in silence, so the socket's state
      // decides whether to go on.
      if (!socket_.waitForReadyRead(1000) && socket_.state() != QAbstractSocket::ConnectedState)
        return std::nullopt;
      buffer_ += socket_.readAll();
    }
  }
  // True once the server has closed the connection.
  bool closedByServer() {
    QElapsedTimer timer;
    timer.start();
    // Waits up to 45 s (30000 + 15000 ms), longer than the other waits, because some rows of
    // misbehavingDropped end only through a timeout of the server.
    while (socket_.state() == QAbstractSocket::ConnectedState && timer.elapsed() < kPatienceMs + 15000) {
      socket_.waitForReadyRead(1000);
      socket_.readAll();
    }
    return socket_.state() != QAbstractSocket::ConnectedState;
  }
  void close() { socket_.abort(); }

private:
  QTcpSocket socket_;
  QByteArray buffer_;
};

} // namespace

// One server process serves all the tests, so each test's connections must go away with it; the
// clients are locals for that reason.
class ServerProgramTest : public QObject {
  Q_OBJECT
  QProcess server_;
  // Must equal the program's default port, as the server is started without arguments.
  const quint16 port_ = 5959;

private slots:
  void initTestCase() {
    // The server's error output joins the test's own, while standard output stays readable for the
    // line checked below.
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start(TAVO_DISCOVERY, QStringList()); // the default address
    // Waiting for the listening line also keeps the first client from connecting too early.
    QVERIFY(server_.waitForReadyRead(kPatienceMs));
    QCOMPARE(server_.readLine().trimmed(), QByteArray("tavo-discovery: listening on 127.0.0.1:5959"));
  }
  void cleanupTestCase() {
    // On Unix this sends SIGTERM, which the program must answer with an orderly exit and code 0.
    server_.terminate();
    QVERIFY(server_.waitForFinished(kPatienceMs));
    QCOMPARE(server_.exitCode(), 0);
  }

  void badArguments_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no port") << QStringList{"--listen", "127.0.0.1"};
    // Port 0 usually asks the system for any free port; here it is an error.
    QTest::newRow("port 0") << QStringList{"--listen", "127.0.0.1:0"};
    QTest::newRow("not an address") << QStringList{"--listen", "somewhere:5959"};
    QTest::newRow("unknown option") << QStringList{"--verbose"};
  }
  void badArguments() {
    QFETCH(QStringList, args);
    QProcess bad;
    bad.start(TAVO_DISCOVERY, args);
    // A program that accepted the arguments and kept running would fail here.
    QVERIFY(bad.waitForFinished(kPatienceMs));
    QCOMPARE(bad.exitCode(), 2);
  }

  // Registered while connected; subscribers are told of every change.
  void registerAndLeave() {
    Client finder(port_), sender(port_);
    QVERIFY(finder.connected() && sender.connected());
    finder.send(encoded(frame(ServerFrameType::Hello)) + encoded(frame(ServerFrameType::Subscribe)));
    QCOMPARE(finder.next()->type, ServerFrameType::Welcome);
    sender.send(encoded(frame(ServerFrameType::Hello)) + encoded(registerFrame(1)));
    const auto added = finder.next();
    QVERIFY(added && added->type == ServerFrameType::Added);
    QCOMPARE(added->name, std::string("HOST (cam 1)"));
    QCOMPARE(added->url, std::string("127.0.0.1:7001"));
    // No unregister frame is sent: the end of the connection alone must remove the entry.
    sender.close();
    const auto removed = finder.next();
    QVERIFY(removed && removed->type == ServerFrameType::Removed);
    QCOMPARE(removed->entry, added->entry);
  }

  void misbehavingDropped_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("HTTP request") << QByteArray("GET / HTTP/1.0\r\n\r\n");
    QTest::newRow("frame before hello") << encoded(registerFrame(1));
    // The length bytes say 65535 but only one more byte follows, so the server must judge by the
    // length and not wait for the rest.
    QTest::newRow("oversized frame") << encoded(frame(ServerFrameType::Hello)) +
                                            QByteArray("\xff\xff\x02", 3);
    QTest::newRow("silent: hello timeout") << QByteArray();
    QTest::newRow("hello, then idle") << encoded(frame(ServerFrameType::Hello));
  }
  void misbehavingDropped() {
    QFETCH(QByteArray, bytes);
    Client client(port_);
    QVERIFY(client.connected());
    if (!bytes.isEmpty())
      client.send(bytes);
    QVERIFY(client.closedByServer());
  }

  // More connections than the server takes: the extra ones are closed, and
  // the server serves again once they are gone.
  void connectionLimit() {
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    int closed = 0;
    for (int i = 0; i < 300; ++i) {
      flood.push_back(std::make_unique<QTcpSocket>());
      flood.back()->connectToHost(QHostAddress::LocalHost, port_);
      flood.back()->waitForConnected(kPatienceMs);
    }
    QElapsedTimer timer;
    timer.start();
    do {
      // Runs the event loop, which lets the sockets notice that the server closed them; a plain
      // sleep would leave their states unchanged.
      QTest::qWait(200);
      closed = int(std::count_if(flood.begin(), flood.end(), [](const auto& s) {
        return s->state() != QAbstractSocket::ConnectedState;
      }));
    } while (closed < 300 - 256 && timer.elapsed() < kPatienceMs);
    // With 300 connections and room for 256, at least 44 must be closed.
    QVERIFY2(closed >= 300 - 256, qPrintable(QString::number(closed)));
    flood.clear();

    timer.restart();
    std::optional<ServerFrame> welcome;
    while (!welcome && timer.elapsed() < kPatienceMs) {
      // Each try needs a new connection, since the server may still count the old ones and close
      // this one too.
      Client attempt(port_);
      if (!attempt.connected())
        continue;
      attempt.send(encoded(frame(ServerFrameType::Hello)));
      welcome = attempt.next();
    }
    QVERIFY(welcome && welcome->type == ServerFrameType::Welcome);
  }
};

QTEST_GUILESS_MAIN(ServerProgramTest)
#include "server_program_test.moc"
