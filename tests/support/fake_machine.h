#pragma once

#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux_port_list.h"

namespace testing_support {

// A machine's device tree played by a temporary folder: dev/ for device nodes and links
// (plain files stand in for nodes), sys/ for the kernel's devices and tty class, dev/pts/
// for pseudo-terminal slaves.
class FakeMachine {
public:
    FakeMachine() {
        if (!m_root.isValid()) qFatal("no temporary folder for the fake machine");
        const std::filesystem::path root(m_root.path().toStdString());
        dev = root / "dev";
        sysRoot = root / "sys";
        sys = sysRoot / "class" / "tty";
        pts = dev / "pts";
        proc = root / "proc";
        clear();
    }

    // Nothing but the empty folders, in the same places, so that a port list made before
    // sees what is built next: every device unplugged.
    void clear() const {
        std::filesystem::remove_all(dev);
        std::filesystem::remove_all(sysRoot);
        std::filesystem::remove_all(proc);
        std::filesystem::create_directories(dev);
        std::filesystem::create_directories(sys);
        std::filesystem::create_directories(pts);
        std::filesystem::create_directories(proc);
    }

    platform::LinuxPortList portList() const {
        return platform::LinuxPortList(dev.string(), sysRoot.string(), pts.string(), proc.string());
    }

    static void touch(const std::filesystem::path& path, const std::string& content = {}) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << content;
    }

    // One line per item of the tree:
    //   "sys NAME [type=N] [nodevice]"  a tty class entry, with a device link unless told
    //   "dev NAME"                      a device node
    //   "pts N"                         a pseudo-terminal slave
    //   "link NAME TARGET"              a link under dev; $dev and $pts stand for those roots
    //   "proc PID COMM N..."            a process named COMM ("-": no name) that holds the
    //                                   master sides of the pseudo-terminals N...
    void build(const QStringList& tree) const {
        namespace fs = std::filesystem;
        for (const QString& line : tree) {
            const QStringList words = line.split(QLatin1Char(' '));
            const std::string kind = words.value(0).toStdString();
            const std::string name = words.value(1).toStdString();
            if (kind == "sys") {
                const fs::path entry = sys / name;
                fs::create_directories(entry);
                if (!words.contains(QStringLiteral("nodevice"))) {
                    fs::create_directory_symlink("../../devices/platform/serial8250", entry / "device");
                }
                for (const QString& word : words) {
                    if (word.startsWith(QLatin1String("type=")))
                        touch(entry / "type", word.mid(5).toStdString() + "\n");
                }
            } else if (kind == "dev") {
                touch(dev / name);
            } else if (kind == "pts") {
                touch(pts / name);
            } else if (kind == "proc") {
                const fs::path process = proc / name;
                if (words.value(2) != QLatin1String("-"))
                    touch(process / "comm", words.value(2).toStdString() + "\n");
                fs::create_directories(process / "fd");
                for (int i = 3; i < words.size(); ++i) {
                    const std::string fd = std::to_string(i);
                    fs::create_symlink("/dev/ptmx", process / "fd" / fd);
                    touch(process / "fdinfo" / fd,
                          "pos:\t0\nflags:\t02\ntty-index:\t" + words[i].toStdString() + "\n");
                }
            } else if (kind == "link") {
                std::string target = words.value(2).toStdString();
                if (target.rfind("$dev", 0) == 0) target = dev.string() + target.substr(4);
                if (target.rfind("$pts", 0) == 0) target = pts.string() + target.substr(4);
                fs::create_directories((dev / name).parent_path());
                fs::create_symlink(target, dev / name);
            } else {
                qFatal("unknown tree item %s", qPrintable(line));
            }
        }
    }

    // The hardware side of the machine, laid out as the kernel and udev do, one item per
    // line with fields split by '|'; "$usb" stands for the first USB bus:
    //   "usb|PATH|FILE=VALUE|..."   a USB device folder devices/PATH with its attribute files
    //   "tty|NAME|PATH|DRIVER|FILE=VALUE|..."  a tty below the device folder devices/PATH
    //                               served by DRIVER (none when empty), with its attribute
    //                               files, its class entry and its node
    //   "byid|LINK|NAME"            udev's link dev/serial/by-id/LINK to the node NAME
    //   "bypath|LINK|NAME"          udev's link dev/serial/by-path/LINK to the node NAME
    //   "device|PATH|BUS|DRIVER"    a device folder devices/PATH on the bus BUS, served by
    //                               DRIVER (none when empty)
    void buildHardware(const QStringList& items) const {
        namespace fs = std::filesystem;
        const fs::path devices = sysRoot / "devices";
        for (const QString& item : items) {
            QStringList fields = item.split(QLatin1Char('|'));
            for (QString& field : fields)
                field.replace(QLatin1String("$usb"), QLatin1String("pci0000:00/0000:00:14.0/usb1"));
            const std::string kind = fields.value(0).toStdString();
            const std::string name = fields.value(1).toStdString();
            if (kind == "usb") {
                fs::create_directories(devices / name);
                for (const QString& file : fields.mid(2)) {
                    const qsizetype eq = file.indexOf(QLatin1Char('='));
                    touch(devices / name / file.left(eq).toStdString(),
                          file.mid(eq + 1).toStdString() + "\n");
                }
            } else if (kind == "tty") {
                const fs::path parent = fields.value(2).toStdString();
                const fs::path ttyDir = devices / parent / "tty" / name;
                fs::create_directories(ttyDir);
                fs::create_directory_symlink("../..", ttyDir / "device");
                fs::create_directory_symlink(fs::path("../../devices") / parent / "tty" / name, sys / name);
                for (const QString& file : fields.mid(4)) {
                    const qsizetype eq = file.indexOf(QLatin1Char('='));
                    touch(ttyDir / file.left(eq).toStdString(), file.mid(eq + 1).toStdString() + "\n");
                }
                const std::string driver = fields.value(3).toStdString();
                if (!driver.empty()) {
                    const fs::path driverDir = sysRoot / "bus" / "usb-serial" / "drivers" / driver;
                    fs::create_directories(driverDir);
                    fs::create_directory_symlink(driverDir, devices / parent / "driver");
                }
                touch(dev / name);
            } else if (kind == "device") {
                const fs::path folder = devices / fields.value(1).toStdString();
                const fs::path bus = sysRoot / "bus" / fields.value(2).toStdString();
                fs::create_directories(folder);
                fs::create_directories(bus / "drivers");
                fs::create_directory_symlink(bus, folder / "subsystem");
                if (!fields.value(3).isEmpty()) {
                    const fs::path driverDir = bus / "drivers" / fields.value(3).toStdString();
                    fs::create_directories(driverDir);
                    fs::create_directory_symlink(driverDir, folder / "driver");
                }
            } else if (kind == "byid" || kind == "bypath") {
                const fs::path folder = dev / "serial" / (kind == "byid" ? "by-id" : "by-path");
                fs::create_directories(folder);
                fs::create_symlink(fs::path("../..") / fields.value(2).toStdString(), folder / name);
            } else {
                qFatal("unknown hardware item %s", qPrintable(item));
            }
        }
    }

    std::filesystem::path dev;
    std::filesystem::path sysRoot;
    std::filesystem::path sys;
    std::filesystem::path pts;
    std::filesystem::path proc;

private:
    QTemporaryDir m_root;
};

}  // namespace testing_support
