// The outputs' settings: broker addresses and topics checked, section [Outputs] of marvane.ini
// written without touching the other lines, the recorder's command-line options, and the
// Outputs dialog refusing what cannot be used.

#include "app/OutputsDialog.h"
#include "outputs/NmeaOutput.h"
#include "outputs/OutputOptions.h"
#include "outputs/Outputs.h"
#include "tests/support/ScriptedPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

QStringList words(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list << QString::fromLatin1(text);
    return list;
}

} // namespace

class TestOutputSettings : public QObject
{
    Q_OBJECT
private slots:
    void brokerAddress_data();
    void brokerAddress();
    void passwordIsNeverQuoted_data();
    void passwordIsNeverQuoted();
    void topic_data();
    void topic();
    void savingKeepsEveryOtherLine();
    void offByDefault();
    void commandLine_data();
    void commandLine();
    void noOutputsLeavesTheSettingsFileOutputsOff();
    void eachOutputInWords_data();
    void eachOutputInWords();
    void tcpServerAddressIsSavedAndRefusedWhenNotOne();
    void passwordFromFileOrEnvironment();
    void certificateAuthorityFileWithoutACertificateIsRefused();
    void dialogRefusesAnInvalidAddressAndSavesAValidOne();
};

void TestOutputSettings::brokerAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("error");

    QTest::newRow("plain") << "mqtt://broker" << true << false << ""
                           << "broker" << 1883 << "";
    QTest::newRow("user and port") << "mqtt://station4@10.0.0.2:1884" << true << false << "station4"
                                   << "10.0.0.2" << 1884 << "";
    QTest::newRow("tls default port") << "mqtts://fleet.example.org/" << true << true << ""
                                      << "fleet.example.org" << 8883 << "";
    QTest::newRow("ipv6") << "mqtt://[::1]:1883" << true << false << ""
                          << "::1" << 1883 << "";
    QTest::newRow("other scheme")
        << "http://broker" << false << false << ""
        << "" << 0
        << "\"http://broker\" is not a broker address: it must begin with mqtt:// or mqtts://.";
    QTest::newRow("password in address")
        << "mqtt://u:secret@broker" << false << false << ""
        << "" << 0
        << "\"mqtt://u:****@broker\" is not a broker address: give the password in a password "
           "file or in MARVANE_MQTT_PASSWORD, never in the address.";
    QTest::newRow("no host") << "mqtt://:1883" << false << false << ""
                             << "" << 0
                             << "\"mqtt://:1883\" is not a broker address: the host is missing.";
    QTest::newRow("port out of range")
        << "mqtt://broker:70000" << false << false << ""
        << "" << 0
        << "\"mqtt://broker:70000\" is not a broker address: the port must be a number from 1 "
           "to 65535.";
    QTest::newRow("blank in host")
        << "mqtt://bro ker" << false << false << ""
        << "" << 0
        << "\"mqtt://bro ker\" is not a broker address: the host has a character no host name "
           "has.";
}

void TestOutputSettings::brokerAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QString error;
    const auto url = parseMqttUrl(text, &error);
    QCOMPARE(bool(url), valid);
    QTEST(error, "error");
    if (!url)
        return;
    QTEST(url->tls, "tls");
    QTEST(url->user, "user");
    QTEST(url->host, "host");
    QTEST(int(url->port), "port");
}

void TestOutputSettings::passwordIsNeverQuoted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("mqtts") << "mqtts://u:S3cret@h"
                           << "mqtts://u:****@h";
    QTest::newRow("port") << "mqtt://station4:S3cret@broker:1884"
                          << "mqtt://station4:****@broker:1884";
    QTest::newRow("slash and at in the password") << "mqtt://u:S3/c@ret@h"
                                                  << "mqtt://u:****@h";
    QTest::newRow("no scheme") << "u:S3cret@h"
                               << "u:****@h";
    QTest::newRow("user only") << "mqtt://u@h:1883"
                               << "mqtt://u@h:1883";
    QTest::newRow("ipv6 host") << "mqtt://u@[::1]:1883"
                               << "mqtt://u@[::1]:1883";
    QTest::newRow("no user") << "mqtt://h:1883"
                             << "mqtt://h:1883";
}

void TestOutputSettings::passwordIsNeverQuoted()
{
    QFETCH(QString, text);
    QTEST(redactedMqttUrl(text), "quoted");
    QString error;
    parseMqttUrl(text, &error);
    QVERIFY2(!error.contains(QStringLiteral("S3")), qPrintable(error));
    // Nor does the recorder's start line, nor the dialog, which quote the same reasons.
    OutputSettings s;
    s.mqtt = true;
    s.mqttUrl = text;
    QVERIFY(!outputSettingsError(s).contains(QStringLiteral("S3")));
    for (const OutputDescription& output : outputDescriptions(s, QStringLiteral("COM1")))
        QVERIFY2(!output.text.contains(QStringLiteral("S3")), qPrintable(output.text));
}

void TestOutputSettings::topic_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("error");
    QTest::newRow("levels") << "marvane/launch/COM2"
                            << "";
    QTest::newRow("empty") << ""
                           << "The MQTT topic is empty.";
    QTest::newRow("plus") << "marvane/+/COM2"
                          << "The MQTT topic \"marvane/+/COM2\" has a wildcard (+ or #) in it: "
                             "samples are published to one topic.";
    QTest::newRow("hash") << "marvane/#"
                          << "The MQTT topic \"marvane/#\" has a wildcard (+ or #) in it: "
                             "samples are published to one topic.";
    QTest::newRow("nul") << QStringLiteral("a") + QChar(0) + QStringLiteral("b")
                         << "The MQTT topic has a NUL character in it.";
    QTest::newRow("broker's own") << "$SYS/x"
                                  << "The MQTT topic \"$SYS/x\" begins with '$': such topics "
                                     "belong to the broker ($SYS), which takes no samples there.";
    QTest::newRow("dollar further on") << "marvane/$launch/COM2"
                                       << "";
}

void TestOutputSettings::topic()
{
    QFETCH(QString, topic);
    QTEST(topicError(topic), "error");
}

void TestOutputSettings::savingKeepsEveryOtherLine()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("marvane.ini"));
    const QByteArray before =
        "; my notes\r\n[Options]\r\nCommPort=1\r\n[Ports]\r\nCOM1=/dev/ttyUSB0\r\n";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(before);
    file.close();

    OutputSettings s;
    s.nmeaTcp = true;
    s.nmeaTcpPort = 2000;
    s.mqtt = true;
    s.mqttUrl = QStringLiteral("mqtts://station@broker");
    s.mqttTopic = QStringLiteral("fleet/a");
    saveOutputSettings(path, s);

    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(),
             before + "\r\n[Outputs]\r\nNmeaUdp=0\r\nNmeaUdpHost=127.0.0.1\r\nNmeaUdpPort=10110\r\n"
                      "NmeaTcp=1\r\nNmeaTcpPort=2000\r\nMqtt=1\r\n"
                      "MqttUrl=mqtts://station@broker\r\nMqttTopic=fleet/a\r\nMqttCaFile=\r\n"
                      "MqttPasswordFile=\r\n");
    QCOMPARE(loadOutputSettings(path), s);
}

void TestOutputSettings::offByDefault()
{
    QTemporaryDir dir;
    const OutputSettings s = loadOutputSettings(dir.filePath(QStringLiteral("missing.ini")));
    QVERIFY(!s.nmeaUdp && !s.nmeaTcp && !s.mqtt);
    QCOMPARE(s.nmeaTcpPort, quint16(10110));
    QCOMPARE(s.mqttQueueLimit, 10000);
    QString error;
    QVERIFY(createOutputs(s, QStringLiteral("COM2"), nullptr, &error).isEmpty());
    QCOMPARE(error, QString());
}

void TestOutputSettings::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("summary");

    QTest::newRow("everything")
        << words({"--nmea-udp", "192.168.1.255:10110", "--nmea-tcp", "10111", "--mqtt",
                  "mqtt://station@broker:1884", "--mqtt-topic", "fleet/a", "--mqtt-ca",
                  "/etc/ca.pem", "--mqtt-password-file", "/etc/pw"})
        << ""
        << "udp 192.168.1.255:10110 tcp 10111 mqtt mqtt://station@broker:1884 fleet/a "
           "/etc/ca.pem /etc/pw";
    QTest::newRow("tcp on one address") << words({"--nmea-tcp", "127.0.0.1:10111"}) << ""
                                        << "udp off tcp 10111 on 127.0.0.1 mqtt off";
    QTest::newRow("tcp on an IPv6 address") << words({"--nmea-tcp", "[::1]:10111"}) << ""
                                            << "udp off tcp 10111 on ::1 mqtt off";
    QTest::newRow("tcp on a name")
        << words({"--nmea-tcp", "plotter.local:10111"})
        << "--nmea-tcp: \"plotter.local\" is not an IP address of this computer; leave the "
           "address out to serve on every address."
        << "";
    QTest::newRow("tcp IPv6 without brackets")
        << words({"--nmea-tcp", "::1:10111"})
        << "--nmea-tcp: \"::1:10111\" is not [ADDRESS:]PORT: an IPv6 address goes in brackets, "
           "as in [::1]:10110."
        << "";
    QTest::newRow("tcp without an address before the colon")
        << words({"--nmea-tcp", ":10111"})
        << "--nmea-tcp: \":10111\" is not [ADDRESS:]PORT: the address before ':' is missing."
        << "";
    QTest::newRow("dollar topic")
        << words({"--mqtt", "mqtt://b", "--mqtt-topic", "$SYS/x"})
        << "--mqtt-topic: The MQTT topic \"$SYS/x\" begins with '$': such topics belong to the "
           "broker ($SYS), which takes no samples there."
        << "";
    QTest::newRow("no outputs with one named")
        << words({"--no-outputs", "--nmea-udp", "127.0.0.1:10110"})
        << "--no-outputs and --nmea-udp exclude each other"
        << "";
    QTest::newRow("nothing") << QStringList() << ""
                             << "udp off tcp off mqtt off";
    QTest::newRow("udp without port")
        << words({"--nmea-udp", "plotter"})
        << "--nmea-udp: \"plotter\" is not HOST:PORT: the port is missing."
        << "";
    QTest::newRow("tcp port word") << words({"--nmea-tcp", "ten"})
                                   << "--nmea-tcp: \"ten\" is not [ADDRESS:]PORT: the port must be "
                                      "a number from 1 to 65535."
                                   << "";
    QTest::newRow("bad url") << words({"--mqtt", "broker"})
                             << "--mqtt: \"broker\" is not a broker address: it must begin with "
                                "mqtt:// or mqtts://."
                             << "";
    QTest::newRow("wildcard topic")
        << words({"--mqtt", "mqtt://b", "--mqtt-topic", "a/#"})
        << "--mqtt-topic: The MQTT topic \"a/#\" has a wildcard (+ or #) in it: samples are "
           "published to one topic."
        << "";
}

void TestOutputSettings::commandLine()
{
    QFETCH(QStringList, arguments);
    QCommandLineParser parser;
    addOutputOptions(parser);
    QVERIFY(parser.parse(QStringList{QStringLiteral("marvane-record")} + arguments));
    OutputSettings s;
    QString error;
    const bool ok = readOutputOptions(parser, s, &error);
    QTEST(error, "error");
    QCOMPARE(ok, error.isEmpty());
    if (!ok)
        return;
    QString summary = s.nmeaUdp ? QStringLiteral("udp %1:%2 ").arg(s.nmeaUdpHost).arg(s.nmeaUdpPort)
                                : QStringLiteral("udp off ");
    summary +=
        s.nmeaTcp ? QStringLiteral("tcp %1 ").arg(s.nmeaTcpPort) : QStringLiteral("tcp off ");
    if (!s.nmeaTcpAddress.isEmpty())
        summary += QStringLiteral("on %1 ").arg(s.nmeaTcpAddress);
    summary += s.mqtt ? QStringLiteral("mqtt %1 %2 %3 %4")
                            .arg(s.mqttUrl, s.mqttTopic, s.mqttCaFile, s.mqttPasswordFile)
                      : QStringLiteral("mqtt off");
    QTEST(summary, "summary");
}

void TestOutputSettings::noOutputsLeavesTheSettingsFileOutputsOff()
{
    QCommandLineParser parser;
    addOutputOptions(parser);
    QVERIFY(parser.parse(words({"marvane-record", "--no-outputs"})));
    OutputSettings s; // as [Outputs] of marvane.ini turned them on
    s.nmeaUdp = true;
    s.nmeaTcp = true;
    s.mqtt = true;
    s.mqttUrl = QStringLiteral("mqtt://broker");
    QString error;
    QVERIFY(readOutputOptions(parser, s, &error));
    QVERIFY(!s.nmeaUdp && !s.nmeaTcp && !s.mqtt);
    QVERIFY(outputDescriptions(s, QStringLiteral("COM1")).isEmpty());
}

void TestOutputSettings::eachOutputInWords_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QList<bool>>("named"); // on the command line, else from the settings file
    const QString host = defaultMqttTopic(QStringLiteral("COM1")).section(u'/', 1, 1);
    QTest::newRow("every kind")
        << words({"--nmea-udp", "192.168.1.255:10110", "--nmea-tcp", "10111", "--mqtt",
                  "mqtts://station4@broker.example.org"})
        << QStringList{QStringLiteral("NMEA VDR over UDP to 192.168.1.255:10110"),
                       QStringLiteral("NMEA VDR to TCP clients on port 10111 of every address"),
                       QStringLiteral("MQTT to mqtts://station4@broker.example.org:8883 on topic "
                                      "marvane/%1/COM1")
                           .arg(host)}
        << QList<bool>{true, true, true};
    QTest::newRow("tcp on loopback, udp from the settings file")
        << words({"--nmea-tcp", "127.0.0.1:2000"})
        << QStringList{QStringLiteral("NMEA VDR over UDP to 10.0.0.255:10110"),
                       QStringLiteral("NMEA VDR to TCP clients on 127.0.0.1:2000")}
        << QList<bool>{false, true};
    QTest::newRow("IPv6 and a topic")
        << words({"--nmea-tcp", "[::1]:2000", "--mqtt", "mqtt://[::1]", "--mqtt-topic", "fleet/a"})
        << QStringList{QStringLiteral("NMEA VDR over UDP to 10.0.0.255:10110"),
                       QStringLiteral("NMEA VDR to TCP clients on [::1]:2000"),
                       QStringLiteral("MQTT to mqtt://[::1]:1883 on topic fleet/a")}
        << QList<bool>{false, true, true};
}

void TestOutputSettings::eachOutputInWords()
{
    QFETCH(QStringList, arguments);
    QFETCH(QList<bool>, named);
    QCommandLineParser parser;
    addOutputOptions(parser);
    QVERIFY(parser.parse(QStringList{QStringLiteral("marvane-record")} + arguments));
    OutputSettings s; // UDP datagrams turned on in the settings file
    s.nmeaUdp = true;
    s.nmeaUdpHost = QStringLiteral("10.0.0.255");
    QString error;
    QVERIFY2(readOutputOptions(parser, s, &error), qPrintable(error));
    QStringList texts;
    QList<bool> fromCommandLine;
    for (const OutputDescription& output : outputDescriptions(s, QStringLiteral("COM1"))) {
        texts << output.text;
        fromCommandLine << outputNamedOnCommandLine(parser, output.kind);
    }
    QTEST(texts, "words");
    QCOMPARE(fromCommandLine, named);
}

void TestOutputSettings::tcpServerAddressIsSavedAndRefusedWhenNotOne()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("marvane.ini"));
    ScriptedPrompts prompts;
    OutputsDialog dialog(path, prompts);
    dialog.show();
    dialog.findChild<QCheckBox*>(QStringLiteral("nmeaTcpBox"))->setChecked(true);
    auto* address = dialog.findChild<QLineEdit*>(QStringLiteral("nmeaTcpAddressEdit"));
    QVERIFY(address && address->isEnabled());
    QCOMPARE(address->placeholderText(), QStringLiteral("every address"));
    quint16 port = 0;
    {
        QTcpServer probe; // a free port of loopback
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    dialog.findChild<QSpinBox*>(QStringLiteral("nmeaTcpPortBox"))->setValue(port);
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("okButton"));
    address->setText(QStringLiteral("plotter.local"));
    ok->click();
    QCOMPARE(prompts.errors(),
             QStringList{QStringLiteral("NMEA TCP server: \"plotter.local\" is not an IP address "
                                        "of this computer; leave the address out to serve on "
                                        "every address.")});
    QVERIFY(dialog.isVisible());
    address->setText(QStringLiteral("127.0.0.1"));
    ok->click();
    QVERIFY(!dialog.isVisible());
    QVERIFY(QFile(path).open(QIODevice::ReadOnly));
    const OutputSettings saved = loadOutputSettings(path);
    QVERIFY(saved.nmeaTcp);
    QCOMPARE(saved.nmeaTcpAddress, QStringLiteral("127.0.0.1"));

    // The server listens there.
    QString error;
    const QList<LiveOutput*> outputs =
        createOutputs(saved, QStringLiteral("COM1"), nullptr, &error);
    QCOMPARE(outputs.size(), 1);
    auto* nmea = qobject_cast<NmeaOutput*>(outputs.first());
    QVERIFY(nmea);
    QCOMPARE(nmea->tcpPort(), port);
    QTcpSocket plotter;
    plotter.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(plotter.waitForConnected(5000));
    QTRY_COMPARE(nmea->clientCount(), 1);
    qDeleteAll(outputs);

    // Back to every address: the key stays, empty.
    dialog.show();
    QCOMPARE(address->text(), QStringLiteral("127.0.0.1"));
    address->clear();
    ok->click();
    QCOMPARE(loadOutputSettings(path).nmeaTcpAddress, QString());
}

void TestOutputSettings::passwordFromFileOrEnvironment()
{
    QTemporaryDir dir;
    OutputSettings s;
    QString error;
    qputenv("MARVANE_MQTT_PASSWORD", "from-environment");
    QCOMPARE(mqttPassword(s, &error), std::optional<QString>(QStringLiteral("from-environment")));
    s.mqttPasswordFile = dir.filePath(QStringLiteral("pw"));
    QCOMPARE(mqttPassword(s, &error), std::nullopt);
    QCOMPARE(error,
             QStringLiteral("Unable to read the MQTT password file %1.").arg(s.mqttPasswordFile));
    QFile file(s.mqttPasswordFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("from-file\n");
    file.close();
    QCOMPARE(mqttPassword(s, &error), std::optional<QString>(QStringLiteral("from-file")));
    qunsetenv("MARVANE_MQTT_PASSWORD");
}

void TestOutputSettings::certificateAuthorityFileWithoutACertificateIsRefused()
{
    QTemporaryDir dir;
    OutputSettings s;
    s.mqtt = true;
    s.mqttUrl = QStringLiteral("mqtts://broker.example.org");
    s.mqttCaFile = dir.filePath(QStringLiteral("fleet-ca.pem"));
    QFile file(s.mqttCaFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a certificate\n");
    file.close();
    QString error;
    QVERIFY(createOutputs(s, QStringLiteral("COM1"), nullptr, &error).isEmpty());
    QCOMPARE(error, QStringLiteral("Unable to use the certificate authority file %1: it holds no "
                                   "certificate in PEM form.")
                        .arg(s.mqttCaFile));
}

void TestOutputSettings::dialogRefusesAnInvalidAddressAndSavesAValidOne()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("marvane.ini"));
    ScriptedPrompts prompts;
    OutputsDialog dialog(path, prompts);
    dialog.show();
    dialog.findChild<QCheckBox*>(QStringLiteral("mqttBox"))->setChecked(true);
    auto* url = dialog.findChild<QLineEdit*>(QStringLiteral("mqttUrlEdit"));
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("okButton"));
    url->setText(QStringLiteral("tcp://broker"));
    ok->click();
    QCOMPARE(prompts.errors(), QStringList{QStringLiteral(
                                   "\"tcp://broker\" is not a broker address: it must begin with "
                                   "mqtt:// or mqtts://.")});
    QVERIFY(dialog.isVisible());
    QVERIFY(!QFile::exists(path));

    url->setText(QStringLiteral("mqtt://broker"));
    dialog.findChild<QLineEdit*>(QStringLiteral("mqttTopicEdit"))->setText(QStringLiteral("a/+"));
    ok->click();
    QCOMPARE(prompts.errors().size(), 2);
    QVERIFY(dialog.isVisible());

    dialog.findChild<QLineEdit*>(QStringLiteral("mqttTopicEdit"))->setText(QStringLiteral("a/b"));
    ok->click();
    QCOMPARE(prompts.errors().size(), 2);
    QVERIFY(!dialog.isVisible());
    const OutputSettings saved = loadOutputSettings(path);
    QVERIFY(saved.mqtt);
    QCOMPARE(saved.mqttUrl, QStringLiteral("mqtt://broker"));
    QCOMPARE(saved.mqttTopic, QStringLiteral("a/b"));
}

QTEST_MAIN(TestOutputSettings)
#include "tst_outputsettings.moc"
