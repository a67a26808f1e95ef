#pragma once
// The network outputs the operator chose: section "Outputs" of marvane.ini, all off by default,
// and the checks of a broker address and a topic.
//
//   [Outputs]
//   NmeaUdp=1
//   NmeaUdpHost=192.168.1.255
//   NmeaUdpPort=10110
//   NmeaTcp=1
//   NmeaTcpPort=10110
//   NmeaTcpAddress=192.168.1.20
//   Mqtt=1
//   MqttUrl=mqtts://station4@broker.example.org
//   MqttTopic=
//   MqttCaFile=/etc/ssl/certs/fleet-ca.pem
//   MqttPasswordFile=/etc/marvane/mqtt-password
//
// The password itself is never kept here: it is read from the password file or the environment
// variable MARVANE_MQTT_PASSWORD when the output starts.

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

inline constexpr quint16 kNmeaDefaultPort = 10110;
inline constexpr int kMqttDefaultQueueLimit = 10000;

struct OutputSettings
{
    bool nmeaUdp = false;
    QString nmeaUdpHost = QStringLiteral("127.0.0.1"); // a name, an address or a broadcast address
    quint16 nmeaUdpPort = kNmeaDefaultPort;

    bool nmeaTcp = false;
    quint16 nmeaTcpPort = kNmeaDefaultPort;
    QString nmeaTcpAddress; // the address of this computer to serve on; empty: every address

    bool mqtt = false;
    QString mqttUrl = QStringLiteral("mqtt://localhost");
    QString mqttTopic; // empty: marvane/<station id>, or without one marvane/<host name>/<port>
    QString mqttCaFile;
    QString mqttPasswordFile;
    int mqttQueueLimit = kMqttDefaultQueueLimit;
    // The station's id ([Station] Id, not a key of this section): it names the default topic.
    QString stationId;

    bool operator==(const OutputSettings& other) const;
    bool operator!=(const OutputSettings& other) const { return !(*this == other); }
};

// Reads section "Outputs" of the settings file; a missing file, section or key, or a value that
// does not make sense (a port out of range), gives that key's default.
OutputSettings loadOutputSettings(const QString& settingsPath);

// Writes the keys of section "Outputs", leaving every other line of the file as it was. Throws
// MarvaneError("Unable to write to <full path>: <reason>.") when the file cannot be written, as
// the communications options do.
void saveOutputSettings(const QString& settingsPath, const OutputSettings& settings);

// A broker address: mqtt://[user@]host[:port] (port 1883 by default) or mqtts://... (TLS,
// port 8883 by default).
struct MqttUrl
{
    bool tls = false;
    QString user;
    QString host;
    quint16 port = 1883;
};

// Parses a broker address; nothing, and the reason in error, when it is not one. The reason
// quotes the address without a password written into it.
std::optional<MqttUrl> parseMqttUrl(const QString& text, QString* error);

// A broker address as a message may quote it: a password written into it
// ("mqtts://u:S3cret@host") is replaced by "****".
QString redactedMqttUrl(const QString& text);

// A parsed broker address as the program states it: "mqtts://station4@broker.example.org:8883".
QString mqttUrlText(const MqttUrl& url);

// Empty when text is a topic samples can be published to, else why not: not empty, not
// beginning with '$' (the broker's own topics, where clients may not publish), no wildcard
// (+ or #), no NUL character, at most 65535 bytes in UTF-8.
QString topicError(const QString& topic);

// "host:port" into its parts; nothing, and the reason in error, when it is not one.
std::optional<std::pair<QString, quint16>> parseHostPort(const QString& text, QString* error);

// "[ADDRESS:]PORT" of a server into its parts: the address ("" when left out: every address, an
// IPv6 address in brackets) and the port; nothing, and the reason in error, when it is not one.
std::optional<std::pair<QString, quint16>> parseListenAddress(const QString& text, QString* error);

// Empty when address is one a server can be told to listen on (empty for every address, or an
// IPv4 or IPv6 address), else why not.
// Whether text is an IPv4 or IPv6 address written as numbers.
bool isIpAddressText(const QString& text);
QString listenAddressError(const QString& address);

// Empty when the settings can be used as they stand, else the first reason why not (for the
// dialog and the recorder's start).
QString outputSettingsError(const OutputSettings& settings);

// The topic used when none is given: "marvane/<host name>/<port>", port being the name of the
// serial port as given ("COM2") or the base name of its device ("ttyUSB0").
QString defaultMqttTopic(const QString& portName);

// The topic the samples go to: the one given, else marvane/<station id> when the settings carry
// one, else the default for portName.
QString mqttTopicFor(const OutputSettings& settings, const QString& portName);

enum class OutputKind
{
    NmeaUdp,
    NmeaTcp,
    Mqtt,
};

struct OutputDescription
{
    OutputKind kind;
    QString text;
};

// Each output that is on, in words, for a start line ("NMEA VDR over UDP to 192.168.1.255:10110",
// "NMEA VDR to TCP clients on port 10110 of every address", "MQTT to mqtt://broker:1883 on topic
// marvane/launch/COM1"); empty when none is. Never a password.
QList<OutputDescription> outputDescriptions(const OutputSettings& settings,
                                            const QString& portName);
