// links: zelk_asr
#include "asr/wav_file.h"

#include <QByteArray>

#include <cstdint>

// Any bytes as a WAV file: the header is read or refused with a reason, and
// whatever it describes converts to 16 kHz mono.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const auto audio = zelk::parseWav(bytes, &error);
    if (audio)
        (void)zelk::to16kMono(*audio);
    return 0;
}
