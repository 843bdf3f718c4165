/*
 * Shows a top-level window where a file and a protocol are chosen, a `FileTransfer` is started,
 * and the transfer is moved on. `poll` is reached from the main window's receive poll, from this
 * window's timer, and from `Readiness` on the transfer's handle. `schedule` arms that timer and
 * that watch for the transfer's next wanted poll, or disarms both once nothing more is due.
 * `m_running` spans a start to its end, and `ended` tells that end once: status text, log line and
 * `sendingChanged`. `m_polling` keeps `poll` from re-entering, and a cancel that arrives during a
 * poll is deferred through `m_cancelAfterPoll`.
 */
#include "file_send_window.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "serial/busy_flag.h"

namespace serial {
namespace {

// The combo's items are added in this order, so the combo's index i stands for `kProtocols[i]` in
// `protocol()`.
constexpr FileProtocol kProtocols[] = {FileProtocol::Raw, FileProtocol::Xmodem, FileProtocol::Xmodem1k,
                                       FileProtocol::Ymodem};

// The bar counts in thousandths: a file's size does not fit the bar's int.
constexpr int kBarSteps = 1000;

// Between polls of its own the window still wakes once a second, so that the time left
// goes on changing while a protocol waits for the receiver.
constexpr std::int64_t kLongestSleepMs = 1000;

// Reads the string by its size rather than up to a terminating null, so the whole `std::string` is
// converted.
QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// With 512 of 2048 bytes sent this gives "512 из 2048 байт".
QString bytesText(const FileProgress& p) {
    return QStringLiteral("%1 из %2 байт").arg(p.sent).arg(p.total);
}

}  // namespace

// The transfer is made here and lives as long as the window; the controls below only drive and
// show it.
FileSendWindow::FileSendWindow(LinkEngine& engine, const ui::Clock& clock, ui::Dialogs& dialogs,
                               ui::TimerDrive drive, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_transfer(std::make_unique<FileTransfer>(engine, clock)),
      m_clock(clock),
      m_dialogs(dialogs) {
    setObjectName(QStringLiteral("FileSendWindow"));
    setWindowTitle(QStringLiteral("Sarvik — отправка файла"));
    resize(520, 190);

    auto* pathLabel = new QLabel(QStringLiteral("Файл:"), this);
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("EDFilePath"));
    m_path->setAccessibleName(QStringLiteral("Файл"));
    m_path->setToolTip(QStringLiteral("Файл, который уйдёт в порт"));
    pathLabel->setBuddy(m_path);
    m_choose = new QPushButton(QStringLiteral("Выбрать..."), this);
    m_choose->setObjectName(QStringLiteral("BTFileChoose"));
    m_choose->setAccessibleName(QStringLiteral("Выбрать файл"));
    m_choose->setToolTip(QStringLiteral("Выбрать файл для отправки"));

    auto* protocolLabel = new QLabel(QStringLiteral("Способ:"), this);
    m_protocol = new QComboBox(this);
    m_protocol->setObjectName(QStringLiteral("CBFileProtocol"));
    // Each item's text is the protocol's own name, converted from UTF-8.
    for (FileProtocol protocol : kProtocols) m_protocol->addItem(fromUtf8(fileProtocolName(protocol)));
    // Named for what it chooses, its pop-up too: a screen reader meets that as a list of its
    // own.
    m_protocol->setAccessibleName(QStringLiteral("Способ отправки"));
    m_protocol->view()->setAccessibleName(QStringLiteral("Способ отправки"));
    m_protocol->setToolTip(QStringLiteral(
        "Как есть - байты файла без изменений, со скоростью линии; XMODEM, XMODEM-1K и YMODEM - "
        "для загрузчиков, которые их ждут (программы sx и sb пакета lrzsz)"));
    protocolLabel->setBuddy(m_protocol);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("PBFileSend"));
    m_progress->setAccessibleName(QStringLiteral("Ход отправки"));
    // The bar runs 0..`kBarSteps`, and `showProgress` maps the byte counts onto it.
    m_progress->setRange(0, kBarSteps);
    m_progress->setValue(0);
    m_bytes = new QLabel(this);
    m_bytes->setObjectName(QStringLiteral("STFileBytes"));
    m_bytes->setToolTip(QStringLiteral("Отправлено байтов файла из всех"));
    m_left = new QLabel(this);
    m_left->setObjectName(QStringLiteral("STFileLeft"));
    m_left->setToolTip(QStringLiteral("Сколько ещё займёт отправка при нынешней скорости"));
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("STFileState"));
    m_state->setWordWrap(true);
    // The status text can be selected with the mouse, so a failure's reason can be copied.
    m_state->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_send = new QPushButton(QStringLiteral("Отправить"), this);
    m_send->setObjectName(QStringLiteral("BTFileSend"));
    m_send->setToolTip(QStringLiteral("Отправить файл в открытый порт"));
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancel->setObjectName(QStringLiteral("BTFileCancel"));
    m_cancel->setToolTip(QStringLiteral("Остановить отправку сразу"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(pathLabel, 0, 0);
    grid->addWidget(m_path, 0, 1);
    grid->addWidget(m_choose, 0, 2);
    grid->addWidget(protocolLabel, 1, 0);
    auto* protocolRow = new QHBoxLayout;
    protocolRow->addWidget(m_protocol);
    protocolRow->addStretch(1);
    grid->addLayout(protocolRow, 1, 1, 1, 2);
    grid->addWidget(m_progress, 2, 0, 1, 3);
    auto* numbers = new QHBoxLayout;
    numbers->addWidget(m_bytes);
    numbers->addStretch(1);
    numbers->addWidget(m_left);
    grid->addLayout(numbers, 3, 0, 1, 3);
    grid->addWidget(m_state, 4, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_send);
    buttons->addWidget(m_cancel);
    grid->addLayout(buttons, 5, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);

    connect(m_choose, &QPushButton::clicked, this, [this] { BTFileChooseClick(); });
    connect(m_send, &QPushButton::clicked, this, [this] { BTFileSendClick(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { BTFileCancelClick(); });

    // The timer is created stopped, with a 1 ms interval; `schedule` sets the real interval and
    // starts it.
    m_timer = new ui::Timer(this, QStringLiteral("FileSendTimer"), 1, false, drive,
                            [this] { FileSendTimerTimer(); });
    // When the transfer's handle becomes ready, `Readiness` calls `poll`, between the timer's
    // ticks.
    m_ready = new ui::Readiness(this, QStringLiteral("FileSendReady"), drive, [this] { poll(); });
    // An end the transfer reports by itself is told through `ended`, which ignores a second
    // telling.
    m_transfer->finished = [this] { ended(); };

    // The window starts idle: the bar is empty, the time left is a dash, Send is enabled and
    // Cancel is disabled.
    showProgress();
    lockChoices(false);
}

FileSendWindow::~FileSendWindow() {
    // The main window has told the end already; one that comes now has no log to go to.
    m_transfer->finished = nullptr;
}

QString FileSendWindow::path() const {
    return m_path->text();
}

FileProtocol FileSendWindow::protocol() const {
    // Clamped, so an index of -1 (no current item) or one out of range still picks an entry of the
    // table.
    const int i = std::clamp(m_protocol->currentIndex(), 0, int(std::size(kProtocols)) - 1);
    return kProtocols[i];
}

void FileSendWindow::BTFileChooseClick() {
    if (const std::optional<QString> chosen = m_dialogs.openFileName(this)) m_path->setText(*chosen);
}

void FileSendWindow::BTFileSendClick() {
    // A second Send while a sending runs does nothing.
    if (m_running) return;
    const QString path = m_path->text();
    if (path.isEmpty()) {
        m_dialogs.message(this, QStringLiteral("Не выбран файл для отправки."));
        return;
    }
    // On a failed start nothing is locked or scheduled; the transfer's message is shown both in
    // the window and in a dialog.
    if (!m_transfer->start(QFile::encodeName(path).toStdString(), protocol())) {
        const QString why = fromUtf8(m_transfer->message());
        m_state->setText(QStringLiteral("Не отправлен: ") + why);
        m_dialogs.message(this, path + QStringLiteral(": ") + why);
        return;
    }
    // `m_running` is set before `showProgress`, so the time left is shown as a time and not as a
    // dash.
    m_running = true;
    m_sentPath = path;
    lockChoices(true);
    m_state->setText(QStringLiteral("Идёт отправка: ") + fromUtf8(fileProtocolName(protocol())));
    if (logNotice)
        logNotice(QStringLiteral("Отправка файла %1 (%2, %3 байт)")
                      .arg(path, fromUtf8(fileProtocolName(protocol())))
                      .arg(m_transfer->progress().total));
    showProgress();
    // The main window hears of the start before a possible immediate end, so the two notices
    // arrive in order.
    if (sendingChanged) sendingChanged();
    // A file that was over as soon as it began (an empty one) is told as any other.
    if (!m_transfer->sending())
        ended();
    else
        schedule();
}

void FileSendWindow::BTFileCancelClick() {
    cancel();
}

void FileSendWindow::cancel() {
    // After the end, the transfer may still be answering a receiver. Cancelling it and
    // rescheduling lets `schedule` see whether any polls are still due.
    if (!m_running) {
        // The end was told; a receiver still answered after its cancel is answered no more.
        m_transfer->cancel();
        schedule();
        return;
    }
    // Asked for by what the transfer's own poll set off: it is cancelled once that is over.
    if (m_polling) {
        // The poll under way checks this flag once the transfer's poll returns, and cancels then.
        m_cancelAfterPoll = true;
        return;
    }
    m_transfer->cancel();
    // If the transfer is still sending after its cancel, the end is told later, by a poll or by
    // `finished`.
    if (m_running && !m_transfer->sending()) ended();
}

void FileSendWindow::portClosed() {
    if (!m_running) return;
    if (m_polling) {
        m_cancelAfterPoll = true;
        return;
    }
    // Polling first lets the transfer find the closed port and give its own reason. If that poll
    // ended the sending, the `cancel` that follows takes only its not-running path.
    poll();
    cancel();
}

void FileSendWindow::poll() {
    // Every receive poll comes here, a sending or not: nothing to do costs nothing. After
    // the end the transfer may still answer a cancelled receiver for a while.
    if (m_polling) return;
    // When idle, only a transfer that still asks for polls (`nextPollMs` not negative) is polled.
    if (!m_running) {
        if (m_transfer->nextPollMs() < 0) return;
        m_transfer->poll();
        schedule();
        return;
    }
    {
        // `BusyFlag` holds `m_polling` for this scope only, so a nested `poll`, `cancel` or
        // `portClosed` is turned away or deferred while the transfer runs.
        BusyFlag polling(m_polling);
        m_transfer->poll();
    }
    // The transfer's `finished` may have called `ended` during the poll, which leaves nothing more
    // to do here.
    if (!m_running) return;
    if (!m_transfer->sending()) {
        ended();
        return;
    }
    // A cancel deferred during the poll is carried out now that `m_polling` is clear.
    if (m_cancelAfterPoll) {
        m_cancelAfterPoll = false;
        cancel();
        return;
    }
    showProgress();
    schedule();
}

void FileSendWindow::schedule() {
    // Idle with no poll due: the timer stops and the watch is dropped (-1).
    if (!m_running && m_transfer->nextPollMs() < 0) {
        m_timer->setEnabled(false);
        m_ready->watch(-1);
        return;
    }
    // The wait is counted from now to the transfer's next poll. If that poll is at 5030 ms and now
    // is 5000 ms, the wait is 30 ms. A time already past waits 1 ms, and a far one waits at most
    // 1000 ms.
    const std::int64_t wait =
        std::clamp<std::int64_t>(m_transfer->nextPollMs() - m_clock.steadyMs(), 1, kLongestSleepMs);
    // Started afresh: the wait is counted from this poll, not from the one before.
    m_timer->setEnabled(false);
    m_timer->setInterval(int(wait));
    m_timer->setEnabled(true);
    // The transfer's handle is watched again after each schedule, together with the timer.
    m_ready->watch(m_transfer->readyHandle());
}

void FileSendWindow::showProgress() {
    const FileProgress p = m_transfer->progress();
    const bool done = m_transfer->state() == FileTransfer::State::Done;
    int steps = 0;
    // `sent` is capped at `total`, so the bar never passes its end. For example, 3 of 7 bytes
    // gives 3*1000/7 = 428 steps. An empty file that is done fills the bar.
    if (p.total > 0)
        steps = int(std::min<std::uint64_t>(p.sent, p.total) * kBarSteps / p.total);
    else if (done)
        steps = kBarSteps;
    m_progress->setValue(steps);
    m_bytes->setText(bytesText(p));
    // A finished transfer shows 0 ("0:00"), a running one its estimate, and an idle one a dash
    // (-1).
    m_left->setText(QStringLiteral("Осталось: ") + timeLeftText(done ? 0 : (m_running ? p.leftMs : -1)));
}

void FileSendWindow::ended() {
    // This guard is what makes the end told only once, whether it comes from `finished`, `poll` or
    // `cancel`.
    if (!m_running) return;
    m_running = false;
    // A cancel deferred for this sending is dropped with it.
    m_cancelAfterPoll = false;
    showProgress();
    const FileProgress p = m_transfer->progress();
    const QString why = fromUtf8(m_transfer->message());
    QString shown;
    QString line;
    // Any state other than Done or Cancelled is told as a failure, with the transfer's message as
    // its reason.
    switch (m_transfer->state()) {
        case FileTransfer::State::Done:
            shown = QStringLiteral("Отправлен: %1 байт").arg(p.sent);
            line = QStringLiteral("Файл %1 отправлен: %2 байт").arg(m_sentPath).arg(p.sent);
            break;
        case FileTransfer::State::Cancelled:
            shown = QStringLiteral("Отменена: отправлено %1 из %2 байт").arg(p.sent).arg(p.total);
            line = QStringLiteral("Отправка файла %1 отменена: отправлено %2 из %3 байт")
                       .arg(m_sentPath)
                       .arg(p.sent)
                       .arg(p.total);
            break;
        default:
            shown = QStringLiteral("Не отправлен: ") + why;
            line = QStringLiteral("Отправка файла %1 не удалась: %2").arg(m_sentPath, why);
            break;
    }
    m_state->setText(shown);
    lockChoices(false);
    // After the end, polling goes on only while the transfer still asks for it; otherwise
    // `schedule` puts the window to sleep.
    schedule();
    if (logNotice) logNotice(line);
    if (sendingChanged) sendingChanged();
}

void FileSendWindow::lockChoices(bool locked) {
    // The button pressed goes grey; the focus goes where the next press will be wanted.
    const bool hadFocus = isActiveWindow() && (m_send->hasFocus() || m_cancel->hasFocus());
    m_path->setEnabled(!locked);
    m_choose->setEnabled(!locked);
    m_protocol->setEnabled(!locked);
    m_send->setEnabled(!locked);
    // Cancel is enabled exactly when the other choices are locked.
    m_cancel->setEnabled(locked);
    if (hadFocus) (locked ? m_cancel : m_send)->setFocus(Qt::OtherFocusReason);
}

QString FileSendWindow::timeLeftText(std::int64_t leftMs) {
    if (leftMs < 0) return QStringLiteral("—");
    // The time is rounded up to whole seconds: 1 ms shows as 0:01, 65000 ms as 65 s, "1:05", and
    // 3723000 ms as 3723 s, "1:02:03". Minutes are not padded in the short form.
    const std::int64_t s = (leftMs + 999) / 1000;
    const QString mmss = QStringLiteral("%1:%2").arg(s / 60 % 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    if (s < 3600) return mmss;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace serial
