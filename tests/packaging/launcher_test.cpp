/*
 * Runs the menu launcher as a child process and checks what it starts. Each test gets a fresh
 * temporary root from init(): a bin folder holds a copy of the launcher and a small shell script
 * named sarvik, and a home folder is passed as HOME. run() builds the child's environment from
 * nothing, sets the working folder and collects the exit code, the stdout lines and the stderr
 * text. The script prints its working folder and then each argument on its own line, so the output
 * shows which data folder the launcher chose and what it passed on. Its exit code 7 shows that the
 * launcher reached it and handed its code back.
 */
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// The menu entry's launcher, installed as the package installs it: in one folder with the
// program, played here by a stand-in that reports the folder it was started in and its
// arguments, and ends with a code of its own.
class LauncherTest : public QObject {
    Q_OBJECT

    static constexpr int kStandInExit = 7;

    // Owns the temporary tree; resetting it in cleanup() deletes the tree with every folder, link
    // and script a test made under it.
    std::unique_ptr<QTemporaryDir> m_root;
    // Folder holding the launcher copy and the sarvik script side by side, as the launcher expects
    // to find the program next to itself.
    QString m_bin;
    // HOME for every launch; the default data folder is expected at .local/share/sarvik under it.
    QString m_home;

    // Outcome of one launch; exitCode stays -1 if the child runs past the 30 s wait or does not
    // exit normally, so no check against kStandInExit can pass then.
    struct Run {
        int exitCode = -1;
        QStringList output;
        QString errors;
    };

    // dataHome "<unset>" leaves XDG_DATA_HOME out of the environment.
    Run run(const QString& program, const QString& workDir, const QString& dataHome, const QStringList& args) {
        // Starts from an empty environment instead of the runner's own, so an XDG_DATA_HOME or
        // HOME of the machine running the tests cannot change the folder chosen.
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        env.insert(QStringLiteral("HOME"), m_home);
        if (dataHome != QLatin1String("<unset>")) env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(workDir);
        process.start(program, args);
        Run result;
        // On a timeout, output and errors stay empty as well.
        if (!process.waitForFinished(30000)) return result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // Splits stdout into lines: the working folder first, then one argument per line. The
        // script's final newline leaves an empty last element, which is dropped; "/d\na b\n"
        // becomes {"/d", "a b"}, and an empty stdout becomes {""} and then {}.
        result.output = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
        if (result.output.last().isEmpty()) result.output.removeLast();
        result.errors = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // Turns the placeholders in the data rows into real paths, e.g. "$root/data/sarvik" becomes
    // the temporary root followed by /data/sarvik.
    QString expand(QString text) const {
        return text.replace(QLatin1String("$home"), m_home).replace(QLatin1String("$root"), m_root->path());
    }

    // Creates the parent folders first, so rows can name files deep inside folders that do not
    // exist yet.
    static void writeFile(const QString& path, const QByteArray& content) {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

private slots:
    // A new temporary root for each test function and each data row, so no folder, link or
    // ownership change carries over. SARVIK_LAUNCHER_SOURCE is the launcher's path, given at build
    // time.
    void init() {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_bin = m_root->filePath(QStringLiteral("bin"));
        m_home = m_root->filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(m_home));
        QVERIFY(QDir().mkpath(m_bin));
        QVERIFY(QFile::copy(QStringLiteral(SARVIK_LAUNCHER_SOURCE), m_bin + "/sarvik-launcher"));
        // Exits with kStandInExit rather than 0, so a zero from the launcher itself can't pass for
        // a run of the program.
        writeFile(m_bin + "/sarvik", "#!/bin/sh\npwd\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\nexit " +
                                         QByteArray::number(kStandInExit) + "\n");
        // Owner-only read, write and execute on both files; the copied launcher is not relied on
        // to keep an execute bit.
        const auto executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        QVERIFY(QFile::setPermissions(m_bin + "/sarvik-launcher", executable));
        QVERIFY(QFile::setPermissions(m_bin + "/sarvik", executable));
    }
    void cleanup() { m_root.reset(); }

    void startsTheProgramInItsDataFolder_data() {
        QTest::addColumn<QString>("dataHome");      // $root, $home expanded; <unset> for none
        QTest::addColumn<QStringList>("existing");  // files present before the start
        QTest::addColumn<QString>("invocation");    // direct, link or relative
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("folder");
        using L = QStringList;

        QTest::newRow("data home without the folder")
            << "$root/data" << L{} << "direct" << L{} << "$root/data/sarvik";
        QTest::newRow("folder with the files of an earlier run")
            << "$root/data" << L{"$root/data/sarvik/CfgTerminal", "$root/data/sarvik/OldCmd"} << "direct" << L{}
            << "$root/data/sarvik";
        QTest::newRow("data home unset") << "<unset>" << L{} << "direct" << L{} << "$home/.local/share/sarvik";
        // An empty or relative XDG_DATA_HOME gets the same fallback as an unset one: the folder
        // under $home/.local/share.
        QTest::newRow("data home empty") << "" << L{} << "direct" << L{} << "$home/.local/share/sarvik";
        QTest::newRow("relative data home is ignored")
            << "data" << L{} << "direct" << L{} << "$home/.local/share/sarvik";
        QTest::newRow("blanks in the path")
            << "$root/my data" << L{} << "direct" << L{} << "$root/my data/sarvik";
        QTest::newRow("started through a link")
            << "$root/data" << L{} << "link" << L{} << "$root/data/sarvik";
        QTest::newRow("started by a relative path")
            << "$root/data" << L{} << "relative" << L{} << "$root/data/sarvik";
        QTest::newRow("arguments passed on")
            << "$root/data" << L{} << "direct" << L{"-style", "a b", "$x"} << "$root/data/sarvik";
    }
    void startsTheProgramInItsDataFolder() {
        QFETCH(QString, dataHome);
        QFETCH(QStringList, existing);
        QFETCH(QString, invocation);
        QFETCH(QStringList, args);
        QFETCH(QString, folder);
        folder = expand(folder);
        for (const QString& file : existing) writeFile(expand(file), "kept");
        // Checked before the launch, so the permission check at the end only applies to a folder
        // the launcher made itself.
        const bool folderExisted = QFileInfo::exists(folder);

        QString program = m_bin + "/sarvik-launcher";
        QString workDir = m_home;
        // Through a link in an unrelated folder, the launcher still has to find the program beside
        // its real location. The script's exit code shows that it did.
        if (invocation == QLatin1String("link")) {
            program = m_root->filePath(QStringLiteral("menu/start-sarvik"));
            QVERIFY(QDir().mkpath(QFileInfo(program).path()));
            QVERIFY(QFile::link(m_bin + "/sarvik-launcher", program));
        } else if (invocation == QLatin1String("relative")) {
            program = QStringLiteral("./sarvik-launcher");
            workDir = m_bin;
        }

        const Run result = run(program, workDir, expand(dataHome), args);
        QCOMPARE(result.errors, QString());
        QCOMPARE(result.exitCode, kStandInExit);
        // The args row holds a blank inside an argument and a literal "$x". Both must arrive
        // unchanged and unexpanded, one per line after the folder.
        QCOMPARE(result.output, QStringList{folder} + args);
        QVERIFY(QFileInfo(folder).isDir());
        for (const QString& file : existing) {
            QFile kept(expand(file));
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray("kept"));
        }
        // A folder it makes is its owner's alone: the history and the logs hold what was sent.
        if (!folderExisted) {
            // None of the group or other bits may be set.
            QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                        QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                     QFile::Permissions());
        }
    }

    // Root started with another user's HOME, as sudo may keep it: that user's link at the
    // data folder is not followed, a folder of his is not written into, and the program
    // does not start. A link of root's own leads to a folder of root's as before.
    void anotherUsersFolderIsNotUsed_data() {
        QTest::addColumn<QString>("link");    // what $home/.local/share/sarvik is: none, his or root's link
        QTest::addColumn<bool>("hisFolder");  // the folder it is, or leads to, is his, else root's
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<QString>("error");  // empty: started in the folder
        const QString hisLink = QStringLiteral("it is another user's symbolic link");
        const QString hisOwn = QStringLiteral("it belongs to another user, nobody");
        QTest::newRow("his link to a folder of root's") << "his" << false << true << hisLink;
        QTest::newRow("his link to nowhere") << "his" << false << false << hisLink;
        QTest::newRow("his link to a folder of his") << "his" << true << true << hisLink;
        QTest::newRow("his folder") << "none" << true << true << hisOwn;
        QTest::newRow("root's link to a folder of his") << "root" << true << true << hisOwn;
        QTest::newRow("root's link to a folder of root's") << "root" << false << true << QString();
    }
    void anotherUsersFolderIsNotUsed() {
        QFETCH(QString, link);
        QFETCH(bool, hisFolder);
        QFETCH(bool, targetExists);
        QFETCH(QString, error);
        // chown and lchown to another uid need root; without it the whole function is skipped.
        if (::geteuid() != 0) QSKIP("only root can give a folder or a link to another user");
        // The uid the rows call "his"; the home chain, and the folders and links owned by him, get
        // this uid.
        const uid_t him = 65534;
        const QString share = m_home + "/.local/share";
        const QString folder = share + "/sarvik";
        // With no link, the target is the data folder itself. Otherwise the target is a separate
        // folder under the root, and the data folder path becomes a link to it.
        const QString target =
            link == QLatin1String("none") ? folder : m_root->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(share));
        // Every folder above the data folder belongs to him, so what is checked is the data folder
        // entry and what it leads to.
        for (const QString& his : {m_home, m_home + "/.local", share})
            QCOMPARE(::chown(his.toLocal8Bit().constData(), him, him), 0);
        if (targetExists) {
            QVERIFY(QDir().mkpath(target));
            if (hisFolder) QCOMPARE(::chown(target.toLocal8Bit().constData(), him, him), 0);
        }
        if (link != QLatin1String("none")) {
            // QFile::link makes the link as root. lchown then changes the owner of the link
            // itself, not of its target, for the rows where the link is his.
            QVERIFY(QFile::link(target, folder));
            if (link == QLatin1String("his"))
                QCOMPARE(::lchown(folder.toLocal8Bit().constData(), him, him), 0);
        }

        // XDG_DATA_HOME is left unset, so the launcher falls back to the folder under HOME.
        const Run result = run(m_bin + "/sarvik-launcher", m_home, QStringLiteral("<unset>"), {});
        if (error.isEmpty()) {
            QCOMPARE(result.errors, QString());
            QCOMPARE(result.exitCode, kStandInExit);
            QCOMPARE(result.output.size(), 1);
            // Both sides are canonicalized, so the printed working folder matches the target
            // whether it is given through the link or directly.
            QCOMPARE(QFileInfo(result.output.first()).canonicalFilePath(),
                     QFileInfo(target).canonicalFilePath());
            return;
        }
        // The exact stderr line: launcher name, the folder path as reached under HOME, and the
        // reason from the row.
        QCOMPARE(result.errors, "sarvik-launcher: cannot use folder '" + folder + "': " + error + "\n");
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.output, QStringList());
        QCOMPARE(QFileInfo::exists(target), targetExists);
        // A refused target is left as it was: it still exists or not, as before the launch, and an
        // existing one stays empty.
        if (targetExists) QCOMPARE(QDir(target).isEmpty(), true);
    }

    // Without its folder the program would scatter its files wherever the menu started it.
    void noFolderNoStart() {
        // A regular file at the data home path blocks creating the data folder under it.
        writeFile(m_root->filePath(QStringLiteral("data")), "a file where the data folder should be");
        const Run result = run(m_bin + "/sarvik-launcher", m_home, m_root->filePath(QStringLiteral("data")), {});
        // Non-zero and also not the script's code, so the failure came from the launcher before
        // the program started.
        QVERIFY(result.exitCode != 0);
        QVERIFY(result.exitCode != kStandInExit);
        QCOMPARE(result.output, QStringList());
        QVERIFY(!result.errors.isEmpty());
    }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(LauncherTest)
#include "launcher_test.moc"
