// sarvik-capture: a capture of the line turned back into what can be checked or replayed,
// the bytes of one direction exactly as they went, or the log's lines.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text_file.h"
#include "serial/capture_text.h"
#include "serial/line_capture.h"

namespace {

constexpr const char* kUsage =
    "Использование: sarvik-capture (--received | --sent | --log) [--hex] [--time]\n"
    "                      [--timeout-rx МС] ФАЙЛ\n"
    "Захват линии (файл pcap, который пишут кнопка «Захват» и sarvik-run --capture):\n"
    "  --received            принятые байты подряд, как пришли, в стандартный вывод\n"
    "  --sent                отправленные байты подряд, как ушли\n"
    "  --log                 строки лога, как в файле лога\n"
    "  --hex                 (с --log) принятое в HEX, как в режиме HEX\n"
    "  --time                (с --log) метки времени первого байта строки\n"
    "  --timeout-rx МС       (с --log) время разделения пакетов TimeRX (0)\n";

// Exit code 2 marks a wrong command line; read and decode errors return 1.
int usage(const std::string& why) {
    std::fprintf(stderr, "sarvik-capture: %s\n%s", why.c_str(), kUsage);
    return 2;
}

void out(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    enum class Want { None, Received, Sent, Log } want = Want::None;
    serial::CaptureLogText::Options options{.localTime = serial::localTimeOfCapture};
    std::optional<std::string> path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Naming the same mode twice is allowed; two different modes are rejected just below.
        const Want named = arg == "--received" ? Want::Received
                           : arg == "--sent"   ? Want::Sent
                           : arg == "--log"    ? Want::Log
                                               : Want::None;
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (named != Want::None) {
            if (want != Want::None && want != named) return usage("нужно одно из --received, --sent и --log");
            want = named;
        } else if (arg == "--hex") {
            options.hex = true;
        } else if (arg == "--time") {
            options.withTime = true;
        } else if (arg == "--timeout-rx") {
            char* end = nullptr;
            // A missing value becomes "" so the empty check below rejects it.
            const char* value = i + 1 < argc ? argv[++i] : "";
            const long ms = std::strtol(value, &end, 10);
            // Rejected: no digits, trailing characters, or a value outside 0 to 100000.
            if (*value == '\0' || *end != '\0' || ms < 0 || ms > 100000)
                return usage("--timeout-rx: нужно число миллисекунд от 0 до 100000");
            options.timeRxMs = static_cast<std::int32_t>(ms);
        } else if (arg.starts_with("--") || path) {
            return usage("лишний параметр " + arg);
        } else {
            path = arg;
        }
    }
    if (want == Want::None) return usage("нужно одно из --received, --sent и --log");
    if (!path) return usage("не указан файл захвата");
    // These options shape only the log text, so they are rejected with the other modes.
    if (want != Want::Log && (options.hex || options.withTime || options.timeRxMs != 0))
        return usage("--hex, --time и --timeout-rx только с --log");

    serial::CaptureDecoder decoder;
    serial::CaptureLogText text(options);
    std::string lines;
    bool decoded = true;
    const std::optional<std::string> readError =
        platform::readFileInPieces(*path, [&](std::string_view piece) {
            // A false return from feed stops reading the file; decoded keeps it for the check
            // after the loop.
            decoded = decoder.feed(piece, [&](const serial::CaptureChunk& chunk) {
                if (want == Want::Log) {
                    // The buffer is reused and emptied before each chunk, so each chunk's lines
                    // are written once.
                    lines.clear();
                    text.add(chunk, lines);
                    out(lines);
                } else if ((chunk.direction == serial::Direction::Received) == (want == Want::Received)) {
                    out(chunk.bytes);
                }
            });
            return decoded;
        });
    if (readError) {
        std::fprintf(stderr, "sarvik-capture: %s: %s\n", path->c_str(), readError->c_str());
        return 1;
    }
    if (!decoded || !decoder.finish()) {
        // Output already written is flushed before the error goes to stderr.
        std::fflush(stdout);
        std::fprintf(stderr, "sarvik-capture: %s: %s\n", path->c_str(), decoder.error().c_str());
        return 1;
    }
    if (want == Want::Log) {
        lines.clear();
        // finish() gives out what the last chunk left unfinished.
        text.finish(lines);
        out(lines);
    }
    // A failed flush of stdout makes the exit code 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
