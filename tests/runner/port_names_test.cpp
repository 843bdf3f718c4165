/*
 * Checks the runner's port names with Qt Test data-driven slots: loading a --ports file, merging
 * its names with the --port options into one run's list, and turning a port name into a per-port
 * log or capture file name. Each _data slot builds a table whose rows QTest passes one at a time
 * to the slot of the same name. That slot fetches the columns and compares the runner's result
 * with the row. All files are written in the one QTemporaryDir member, and expected errors omit
 * the path prefix, which the checking slot adds itself.
 */
#include "runner/port_names.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/failure.h"
#include "runner/run_options.h"
#include "support/test_main.h"

namespace {

// Keeps the order of the names, so a comparison with the expected QStringList also checks their
// order, and a mismatch prints both sides as text.
QStringList listed(const std::vector<std::string>& names) {
    QStringList out;
    for (const std::string& n : names) out << QString::fromStdString(n);
    return out;
}

}  // namespace

// The ports of a run on a rack: the file of --ports, the ports named together, and the log
// file each one writes.
class PortNamesTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void loaded_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("error");  // after "FILE"
        QTest::newRow("one a line") << QByteArray("/dev/ttyUSB0\n/dev/ttyUSB1\n")
                                    << QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1"} << QString();
        // Shows the reading rules together: CR LF ends a line like LF, blanks and tabs around a
        // name are trimmed, lines starting with '#' and blank lines are dropped, and a last line
        // with no line end still counts.
        QTest::newRow("CR LF, blanks, comments and empty lines, no last line end")
            << QByteArray(
                   "# rack 3\r\n\r\n  rfc2217://rack:4001 \r\n\t/dev/ttyACM0\r\n   \n#/dev/ttyACM1\nlast")
            << QStringList{"rfc2217://rack:4001", "/dev/ttyACM0", "last"} << QString();
        // A file holding only comments fails with the same text as a file of zero bytes in the
        // next row, rather than giving an empty list.
        QTest::newRow("no port in it")
            << QByteArray("# nothing yet\n\n") << QStringList{} << ": в файле не назван ни один порт";
        QTest::newRow("empty") << QByteArray() << QStringList{} << ": в файле не назван ни один порт";
        // The explicit length 15 keeps the NUL and the 'c' after it inside the array but drops the
        // final line end. Without the length, the constructor would stop at the NUL. The NUL lies
        // in the second line, hence ":2:".
        QTest::newRow("a NUL byte") << QByteArray("/dev/a\n/dev/b\0c\n", 15) << QStringList{}
                                    << ":2: в имени порта нулевой байт";
        QTest::newRow("a name too long") << QByteArray("/dev/a\n") + QByteArray(1025, 'x') << QStringList{}
                                         << ":2: имя порта длиннее 1024 байт";
        QTest::newRow("a name as long as allowed")
            << QByteArray(1024, 'y') << QStringList{QString(1024, 'y')} << QString();
        QByteArray many;
        for (int k = 0; k <= 256; ++k) many += "/dev/p" + QByteArray::number(k) + "\n";
        QTest::newRow("one port too many") << many << QStringList{} << ":257: портов больше 256";
    }
    void loaded() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, names);
        QFETCH(QString, error);
        // Every row reuses the same rack.txt; Truncate drops what an earlier, longer row left
        // there.
        const QString path = m_dir.filePath("rack.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Checking the written length makes a short write fail here instead of showing up as a
        // wrong parse.
        QCOMPARE(f.write(file), file.size());
        f.close();
        const runner::PortNamesResult loaded = runner::loadPortNames(path.toStdString());
        // On success the error must be an empty string, not merely some text.
        QCOMPARE(QString::fromStdString(loaded.error), error.isEmpty() ? QString() : path + error);
        // names and error exclude each other: names is present exactly when no error is expected.
        QCOMPARE(loaded.names.has_value(), error.isEmpty());
        if (loaded.names) QCOMPARE(listed(*loaded.names), names);
    }

    // Read as anyone's file: what is no regular file is not read at all.
    void notARegularFile() {
        // The temporary folder exists but is a directory, so the message must be the path, ": "
        // and the shared platform text for a file that is not regular.
        const std::string folder = m_dir.path().toStdString();
        runner::PortNamesResult loaded = runner::loadPortNames(folder);
        QCOMPARE(QString::fromStdString(loaded.error),
                 QString::fromStdString(folder + ": ") + QString::fromUtf8(platform::kNotARegularFile));
        // For a path that does not exist, the test fixes only the "path: " prefix and no names;
        // the reason after the prefix is not compared.
        const std::string missing = m_dir.filePath("none").toStdString();
        loaded = runner::loadPortNames(missing);
        QVERIFY(!loaded.names);
        QVERIFY(QString::fromStdString(loaded.error).startsWith(QString::fromStdString(missing + ": ")));
    }

    // Each row is a full command line for parseCommandLine, plus the names a --ports file would
    // have given. No file is read here: the "r" after --ports is only an option value, and
    // fromFile supplies the names.
    void ofTheRun_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("fromFile");
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<QString>("error");
        QTest::newRow("one port") << QStringList{"--port", "/dev/a", "f"} << QStringList{}
                                  << QStringList{"/dev/a"} << QString();
        // Names from --port come first, in their command-line order, followed by the file's names.
        QTest::newRow("the options' first, then the file's")
            << QStringList{"--ports", "r", "--port", "/dev/a", "--port", "/dev/b", "--log", "logs", "f"}
            << QStringList{"/dev/c"} << QStringList{"/dev/a", "/dev/b", "/dev/c"} << QString();
        // A name given by --port and listed in the file counts as named twice.
        QTest::newRow("a port named twice")
            << QStringList{"--ports", "r", "--port", "/dev/a", "f"} << QStringList{"/dev/a"} << QStringList{}
            << "порт /dev/a назван дважды";
        // Two different ports clash once mapped to a log name: "/dev/a:1" drops "/dev/" and turns
        // ':' into '_', giving "a_1", the same as "/dev/a_1". The error names the second port and
        // the shared file.
        QTest::newRow("two ports, one log file name")
            << QStringList{"--port", "/dev/a:1", "--port", "/dev/a_1", "--log", "run-{port}.log", "f"}
            << QStringList{} << QStringList{}
            << "у порта /dev/a_1 тот же файл лога, что у другого: run-a_1.log";
        // When both the log and the capture names clash, the log clash is the one reported.
        QTest::newRow("two ports, one capture file name")
            << QStringList{"--port",     "/dev/a:1",  "--port",          "/dev/a_1", "--log",
                           "{port}.log", "--capture", "run-{port}.pcap", "f"}
            << QStringList{} << QStringList{} << "у порта /dev/a_1 тот же файл лога, что у другого: a_1.log";
        // Without --log, the capture names are checked the same way and give their own text.
        QTest::newRow("two ports, one capture file name, no log")
            << QStringList{"--port", "/dev/a:1", "--port", "/dev/a_1", "--capture", "run-{port}.pcap", "f"}
            << QStringList{} << QStringList{}
            << "у порта /dev/a_1 тот же файл захвата, что у другого: run-a_1.pcap";
        // Without --log or --capture the same two names are accepted: the clash check concerns
        // only the file names made from them.
        QTest::newRow("the same names without a log")
            << QStringList{"--port", "/dev/a:1", "--port", "/dev/a_1", "f"} << QStringList{}
            << QStringList{"/dev/a:1", "/dev/a_1"} << QString();
        QStringList many;
        for (int k = 0; k < 256; ++k) many << "/dev/p" + QString::number(k);
        // 256 names from the file plus one --port make 257, one over the limit. Unlike the file
        // check, this message has no line number.
        QTest::newRow("the file's ports and one more")
            << QStringList{"--port", "/dev/x", "f"} << many << QStringList{} << "портов больше 256";
    }
    void ofTheRun() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, fromFile);
        QFETCH(QStringList, ports);
        QFETCH(QString, error);
        std::vector<std::string> args, file, got;
        for (const QString& a : arguments) args.push_back(a.toStdString());
        for (const QString& p : fromFile) file.push_back(p.toStdString());
        const runner::ParsedCommandLine parsed = runner::parseCommandLine(args);
        // Every row must parse to a Run; otherwise parsed.options would not describe the command
        // line under test.
        QCOMPARE(int(parsed.action), int(runner::ParsedCommandLine::Action::Run));
        // portsOfRun fills got and returns an error text, or nothing on success. got is compared
        // only when no error came back.
        const std::optional<std::string> wrong = runner::portsOfRun(parsed.options, file, got);
        QCOMPARE(QString::fromStdString(wrong.value_or("")), error);
        if (!wrong) QCOMPARE(listed(got), ports);
    }

    // A --log value without {port} is taken as a folder and gives FOLDER/NAME.log. With {port},
    // each occurrence is replaced by the name and no ".log" is added.
    void logFiles_data() {
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("file");
        QTest::newRow("a folder") << "logs"
                                  << "/dev/ttyUSB0"
                                  << "logs/ttyUSB0.log";
        // A trailing slash on the folder is not doubled in the result.
        QTest::newRow("a folder with its slash") << "logs/"
                                                 << "/dev/ttyUSB0"
                                                 << "logs/ttyUSB0.log";
        // Under /dev only the leading "/dev/" is dropped; every later slash becomes '_'.
        QTest::newRow("by id") << "logs"
                               << "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0"
                               << "logs/serial_by-id_usb-FTDI_FT232R_A1-if00-port0.log";
        // Both ':' and '/' become '_', so "://" turns into "___", while dots and hyphens stay.
        QTest::newRow("on the network") << "logs"
                                        << "rfc2217://rack-3.lab:4001"
                                        << "logs/rfc2217___rack-3.lab_4001.log";
        QTest::newRow("{port} in the name, twice") << "run-{port}/{port}.txt"
                                                   << "/dev/ttyACM1"
                                                   << "run-ttyACM1/ttyACM1.txt";
        // "/dev/../etc/passwd" loses "/dev/", its slashes become '_', and the leading '.' gets a
        // '_' before it, giving "_.._etc_passwd". The name therefore stays one plain file inside
        // the folder.
        QTest::newRow("no way up nor a hidden file") << "logs"
                                                     << "/dev/../etc/passwd"
                                                     << "logs/_.._etc_passwd.log";
        // A name starting with '.' gets a '_' in front, so it does not become a hidden file.
        QTest::newRow("a dot first") << "{port}"
                                     << ".hidden"
                                     << "_.hidden";
        // Outside /dev the leading slash is not dropped but becomes '_', and so does the blank.
        QTest::newRow("outside /dev, blanks") << "{port}.log"
                                              << "/tmp/my port"
                                              << "_tmp_my_port.log";
    }
    void logFiles() {
        QFETCH(QString, log);
        QFETCH(QString, port);
        QFETCH(QString, file);
        QCOMPARE(QString::fromStdString(runner::logFileOfPort(log.toStdString(), port.toStdString())), file);
    }

    // A capture's name of one port of several is made as a log's, "PORT.pcap" in a folder.
    void captureFiles_data() {
        QTest::addColumn<QString>("capture");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("file");
        // A capture folder gives the same name as a log folder, but with ".pcap".
        QTest::newRow("a folder") << "caps"
                                  << "/dev/ttyUSB0"
                                  << "caps/ttyUSB0.pcap";
        // With {port} in the template, nothing is added, and the port name is mapped as for logs.
        QTest::newRow("{port} in the name") << "{port}-run.pcap"
                                            << "rfc2217://rack:4001"
                                            << "rfc2217___rack_4001-run.pcap";
    }
    void captureFiles() {
        QFETCH(QString, capture);
        QFETCH(QString, port);
        QFETCH(QString, file);
        QCOMPARE(QString::fromStdString(runner::captureFileOfPort(capture.toStdString(), port.toStdString())),
                 file);
    }
};

SARVIK_TEST_MAIN(PortNamesTest)
#include "port_names_test.moc"
