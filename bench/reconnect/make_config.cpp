// Writes the configuration of the reconnect run (bench/reconnect/run.sh): WINDOWS scan window documents,
// window w polling holding registers 10w+1 … 10w+10 at RATE_MS, all on one modbus/TCP connection
// "slave" to 127.0.0.1:PORT with the defaults of a new connection (reconnect on), and the configuration
// file that opens them all:
//   make_config DIR PORT WINDOWS RATE_MS      → DIR/w1.q64 … DIR/wN.q64, DIR/run.tst
#include "app/ConfigFile.h"
#include "link/ConnectionSettings.h"
#include "link/ModbusTypes.h"
#include "scan/DocumentFile.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s DIR PORT WINDOWS RATE_MS\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const int port = std::atoi(argv[2]);
    const int windows = std::atoi(argv[3]);
    const int rateMs = std::atoi(argv[4]);
    const QString name = QStringLiteral("slave");

    CConfigFile config;
    CConnectionSettings s;
    s.name = name;
    s.hostAddress = QStringLiteral("127.0.0.1");
    s.setKind(LinkKind::ModbusTcp);
    s.servicePort = port;
    s.timeoutMs = 1000;
    s.link.timeoutMs = 1000;
    s.link.protocol = Protocol::Rtu;
    config.connections.append(s);

    CDocumentHost host;
    for (int w = 0; w < windows; ++w) {
        CQuorvel64Doc doc(host);
        doc.onNewDocument(QStringLiteral("w%1").arg(w + 1));
        doc.setDefinition(name, 1, PointType::HoldingRegister, quint16(10 * w + 1), 10, rateMs);
        const QString path = dir.filePath(QStringLiteral("w%1.q64").arg(w + 1));
        QString error;
        if (!CDocumentFile::saveDocument(path, doc, nullptr, &error)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(error));
            return 1;
        }
        config.documents.append({0, path});
    }
    QString error;
    if (!config.saveFile(dir.filePath(QStringLiteral("run.tst")), &error)) {
        std::fprintf(stderr, "run.tst: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
