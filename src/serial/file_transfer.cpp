#include "file_transfer.h"

#include "link_engine.h"

namespace serial {

// A placeholder until the sending is built: it starts nothing.
struct FileTransfer::Impl {
    std::string path;
    std::string message = "отправка файла ещё не сделана";
    FileProtocol protocol = FileProtocol::Raw;
};

FileTransfer::FileTransfer(LinkEngine&, const ui::Clock&) : m_impl(std::make_unique<Impl>()) {}
FileTransfer::~FileTransfer() = default;
bool FileTransfer::start(const std::string& path, FileProtocol protocol) {
    m_impl->path = path;
    m_impl->protocol = protocol;
    return false;
}
void FileTransfer::poll() {}
void FileTransfer::cancel() {}
FileTransfer::State FileTransfer::state() const { return State::Idle; }
FileProgress FileTransfer::progress() const { return {}; }
FileProtocol FileTransfer::protocol() const { return m_impl->protocol; }
const std::string& FileTransfer::path() const { return m_impl->path; }
const std::string& FileTransfer::message() const { return m_impl->message; }
int FileTransfer::readyHandle() const { return -1; }
std::int64_t FileTransfer::nextPollMs() const { return 0; }

std::string fileProtocolName(FileProtocol protocol) {
    switch (protocol) {
    case FileProtocol::Raw: return "как есть";
    case FileProtocol::Xmodem: return "XMODEM";
    case FileProtocol::Xmodem1k: return "XMODEM-1K";
    case FileProtocol::Ymodem: return "YMODEM";
    }
    return {};
}

}  // namespace serial
