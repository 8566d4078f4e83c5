// The computer's speech recogniser on synthetic speech: the words come back, roughly.
#include "CaptureTestSupport.h"
#include "TestSupport.h"

#include "platform/VLDSpeechRecognizer.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace vld::test;

namespace {

/** `sentence` spoken by espeak-ng as raw 16-bit mono PCM at `rate`; empty when the tools are missing. */
QByteArray spoken(const QString &sentence, int rate, const QTemporaryDir &folder)
{
    const QString wav = folder.filePath(QStringLiteral("speech.wav"));
    const QString raw = folder.filePath(QStringLiteral("speech.raw"));
    if (QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, sentence}) != 0)
        return {};
    // Without -D the dither changes what the recogniser hears from run to run.
    if (QProcess::execute(QStringLiteral("sox"), {QStringLiteral("-D"), wav, QStringLiteral("-r"), QString::number(rate),
                                                  QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                                                  QStringLiteral("-e"), QStringLiteral("signed-integer"), QStringLiteral("-t"),
                                                  QStringLiteral("raw"), raw}) != 0)
        return {};
    QFile file(raw);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(DesktopSpeechRecognizerTest, TranscribesASpokenSentence)
{
    constexpr int kRate = 22050;
    VLDDesktopSpeechRecognizer recognizer;
    ASSERT_TRUE(recognizer.supportsLocale(QStringLiteral("en_US")));
    QTemporaryDir folder;
    const QByteArray speech = spoken(QStringLiteral("hello world, this is a test"), kRate, folder);
    ASSERT_FALSE(speech.isEmpty()) << "espeak-ng and sox make the speech";

    QStringList finals;
    QObject::connect(&recognizer, &VLDSpeechRecognizer::finalResult, [&](const QString &text) { finals << text; });
    QSignalSpy stopped(&recognizer, &VLDSpeechRecognizer::stopped);
    // Twice: the models unloaded between two takes (no recording screen open) load again.
    for (int take = 0; take < 2; ++take) {
        SCOPED_TRACE(take);
        finals.clear();
        stopped.clear();
        ASSERT_TRUE(recognizer.start(QStringLiteral("en_US"), kRate));
        // In microphone-sized buffers, as recording hands them over.
        for (qsizetype offset = 0; offset < speech.size(); offset += 2048)
            recognizer.append(speech.mid(offset, 2048));
        EXPECT_TRUE(waitUntil([&] { return recognizer.holdsModels(); }, 60000));
        recognizer.stop();
        ASSERT_TRUE(waitUntil([&] { return !stopped.isEmpty(); }, 60000));

        // The general language model mishears synthetic speech ("hello" comes back as "well"): one of
        // the sentence's longer words will do.
        const QStringList heard = finals.join(QLatin1Char(' ')).split(QLatin1Char(' '));
        const QStringList said {QStringLiteral("hello"), QStringLiteral("world"), QStringLiteral("this"), QStringLiteral("test")};
        const auto recognised = std::count_if(said.begin(), said.end(), [&](const QString &word) { return heard.contains(word); });
        EXPECT_GE(recognised, 1) << heard.join(QLatin1Char(' ')).toStdString();

        recognizer.releaseResources();
        EXPECT_TRUE(waitUntil([&] { return !recognizer.holdsModels(); }, 10000));
    }
}

TEST(DesktopSpeechRecognizerTest, KnowsOnlyTheLanguageItHasModelsFor)
{
    VLDDesktopSpeechRecognizer recognizer;
    EXPECT_TRUE(recognizer.supportsLocale(QStringLiteral("en-US")));
    EXPECT_FALSE(recognizer.supportsLocale(QStringLiteral("de_DE")));
    EXPECT_FALSE(recognizer.start(QStringLiteral("fr_FR"), 22050));
}

} // namespace
