#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <vector>

namespace testing_support {

// What the common JUnit schema requires of its elements, and the counts agreeing with the
// test cases. Returns what is wrong, or an empty text.
inline QString schemaProblems(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    const QRegularExpression seconds("^\\d+\\.\\d{3}$");
    struct Suite {
        int tests = 0, failures = 0, errors = 0, skipped = 0;
        QXmlStreamAttributes attributes;
    };
    std::vector<Suite> suites;
    QString problems;
    const auto require = [&](const QXmlStreamAttributes& a, const QString& element,
                             const QStringList& names) {
        for (const QString& name : names)
            if (!a.hasAttribute(name)) problems += element + " without " + name + "; ";
        if (a.hasAttribute("time") && !seconds.match(a.value("time").toString()).hasMatch())
            problems += element + " time " + a.value("time").toString() + "; ";
    };
    bool root = true;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) continue;
        const QString name = reader.name().toString();
        const QXmlStreamAttributes a = reader.attributes();
        if (root && name != "testsuites") problems += "root " + name + "; ";
        root = false;
        if (name == "testsuites") {
            require(a, name, {"tests", "failures", "errors", "time"});
        } else if (name == "testsuite") {
            require(a, name, {"name", "tests", "failures", "errors", "skipped", "time"});
            suites.push_back({0, 0, 0, 0, a});
        } else if (name == "testcase") {
            require(a, name, {"name", "classname", "time"});
            if (!suites.empty()) ++suites.back().tests;
        } else if (name == "failure" || name == "error") {
            require(a, name, {"message", "type"});
            if (!suites.empty()) ++(name == "failure" ? suites.back().failures : suites.back().errors);
        } else if (name == "skipped") {
            if (!suites.empty()) ++suites.back().skipped;
        } else if (name == "system-out" || name == "system-err") {
            // What the device or the program said, as text: no attributes to require.
        } else {
            problems += "unknown element " + name + "; ";
        }
    }
    if (reader.hasError()) problems += "not well-formed: " + reader.errorString() + "; ";
    for (const Suite& s : suites) {
        const auto count = [&](const char* attribute, int actual) {
            if (s.attributes.value(attribute).toInt() != actual)
                problems += QString(attribute) + " " + s.attributes.value(attribute).toString() + " for " +
                            QString::number(actual) + "; ";
        };
        count("tests", s.tests);
        count("failures", s.failures);
        count("errors", s.errors);
        count("skipped", s.skipped);
    }
    return problems;
}

// What the schema that CI systems read JUnit reports by finds wrong with a report, in
// xmllint's words; an empty text when the report is valid. The schema is junit-10.xsd of the
// Jenkins xUnit plugin, kept beside this file with its licence.
inline QString xsdProblems(const QByteArray& xml) {
    QProcess lint;
    lint.start(QStringLiteral(SARVIK_XMLLINT),
               {"--noout", "--schema", QStringLiteral(SARVIK_JUNIT_XSD), "-"});
    if (!lint.waitForStarted(30000)) return "xmllint: " + lint.errorString();
    lint.write(xml);
    lint.closeWriteChannel();
    if (!lint.waitForFinished(60000)) return "xmllint did not finish";
    if (lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0) return {};
    return QString::fromLocal8Bit(lint.readAllStandardError());
}

}  // namespace testing_support
